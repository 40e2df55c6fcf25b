// The design unit's inner parts, for its tests and benchmarks: product code calls design.h and
// call.h only.
#ifndef ORVANE_PARTS_H
#define ORVANE_PARTS_H

#include <cstddef>
#include <cstdint>

#include "design.h"

namespace orvane {

// Rows of the cost table the table path holds at once: its working table g is
// n x cost_rows_held(n, k) doubles.
int cost_rows_held(int n, int k);

// The table path's search on its own: fills S and h (column-major n x k, zero-filled by the
// caller) inside the band z <= t <= n-k+z exactly as the dynamic program over the whole cost
// table does (candidates in increasing l, the first one taken whatever its value, later ones
// only when strictly greater), using g (n x cost_rows_held(n, k)) as working storage.
void table_search(double* S, double* h, double* g, const Channel& ch, int k,
                  const Control& control);

// Cell boundaries from h: astar[0] = 0, astar[k] = n, cell z holds astar[z]..astar[z+1]-1.
void backtrack(int* astar, const double* h, int n, int k);

// Prefix sums of one row of P in double-double: hi[y] + lo[y] is the sum of entries 0..y-1 to
// within about 2^-100 of the row's total (n + 1 entries each).
void prefix_sums(double* hi, double* lo, const double* p, std::size_t stride, int n);
// The same with the work counted on poll (Interrupted when its stop is raised).
void prefix_sums(double* hi, double* lo, const double* p, std::size_t stride, int n, Poll& poll);

// The sum of entries a..b-1 from prefix_sums, never negative.
double range_sum(const double* hi, const double* lo, int a, int b);

// The first output of each run of outputs of equal likelihood ratio (decided exactly, as
// in_likelihood_ratio_order does) in starts[0..runs), and starts[runs] = n; an all-zero output
// joins the run before it (the first run when there is none). Returns runs (0 when n = 0).
int ratio_runs(int* starts, const Channel& ch);
// The same, its work counted for the design's poll.
int ratio_runs(int* starts, const Channel& ch, Poll& poll);

// What one penalty search did.
struct PenaltyReport {
  int runs = 0;             // outputs once runs of equal ratio are merged
  int probes = 0;           // penalties tried on the merged outputs
  int coarse_probes = 0;    // and on their coarse blocks
  std::uint64_t costs = 0;  // cell costs computed
  bool spliced = false;     // the cells were spliced from two groupings best for one penalty
  bool fell_back = false;   // the probes ran out and the monotone path designed the channel
  double certificate = 0.0; // for a splice: F(lambda) + lambda k - G(cells), at most 1e-15 G
};

// Probes (coarse ones included) the penalty path takes before it falls back.
extern const int penalty_budget;

// The penalty path's search with a budget of probes of its own (0: straight to the fallback),
// telling what it did in *report (null: nothing).
void penalty_search(int* cells, const Channel& ch, int k, const Control& control, double offset,
                    int budget, PenaltyReport* report);

// Restricts the numeric kernels, the logarithm among them, to their base (non-vector-extension)
// forms, or lifts that; both forms give the same bits, which is what tests compare.
void use_base_kernels(bool base);

} // namespace orvane

#endif
