// The quantizer design on plain arrays: the design paths, how one is chosen, cells and their mi.
#ifndef ORVANE_DESIGN_H
#define ORVANE_DESIGN_H

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace orvane {

// ---- The channel and what a design gives ----------------------------------------------------

// A channel of n outputs: P(0, y) = p[y*stride] and P(1, y) = p[y*stride + 1] (stride >= 2 for a
// column-major P with stride rows). Entries are finite and nonnegative, and their sum is finite.
struct Channel {
  const double* p;
  std::size_t stride;
  int n;
};

// What a design may consult while it runs: a poll of the host's interrupt (null: never) and the
// threads it may use (at least 1).
struct Control {
  bool (*interrupted)();
  int threads;
};

// Thrown by a design that stopped because control.interrupted() said so, once every thread it
// started has been joined and every block it took released.
struct Interrupted : std::runtime_error {
  Interrupted() : std::runtime_error("The design was interrupted.") {}
};

// Cost in bits of a cell whose sums are s0 and s1, for an equally likely input, plus 1e-15:
// ((s0 L) ln(2 s0 / (s0 + s1)) + (s1 L) ln(2 s1 / (s0 + s1))) * 0.5 + 1e-15 with the plug-in's
// logarithm, L = 1/ln 2. A term that is not finite (a zero sum: 0 ln 0) counts as its limit 0.
double cell_cost(double s0, double s1, double L);

// mi of the grouping whose cell z holds outputs cells[z]..cells[z+1]-1 (k cells): each cell's
// cost from running sums in increasing y, as the cost table defines it, added in cell order.
// Any path that chooses the same cells therefore gives the same bits.
double cells_mi(const Channel& ch, const int* cells, int k, double L);

// mi of the grouping with every output a cell of its own (cells_mi of the identity).
double identity_mi(const Channel& ch, double L);

// ---- The design paths -----------------------------------------------------------------------

// One way of finding the best cells for 1 <= k < n: the storage it takes, the threads it can use,
// and the search. Every path gives an optimal grouping; the table path is the oracle of the others.
struct DesignPath {
  const char* name;
  // Bytes of working storage for n outputs into k cells, beyond the channel and the result;
  // saturates at UINT64_MAX.
  std::uint64_t (*bytes)(int n, int k);
  // The threads worth starting for n outputs into k cells when `available` processors may run
  // (1 when the work is too small, or too sequential, to gain from more).
  int (*threads)(int n, int k, int available);
  // Fills cells[0..k] with the boundaries of an optimal grouping (cells[0] = 0, cells[k] = n,
  // increasing), every cell cost carrying offset (1e-15, as the cost table defines it, or 0).
  // The cells are the same for every control.threads. Throws std::bad_alloc when its storage
  // cannot be had and Interrupted when asked to stop.
  void (*search)(int* cells, const Channel& ch, int k, const Control& control, double L,
                 double offset);
};

// The whole-table dynamic program: any output order; O(n^2 k) candidates, cost rows computed a
// batch at a time (n x cost_rows_held(n, k) doubles), S and h n x k doubles each. Among equally
// valued groupings it takes the one whose last cells start earliest.
extern const DesignPath table_path;

// Row maxima of each layer by monotone divide and conquer: outputs in likelihood-ratio order
// only; O(n log n) candidates per layer from double-double prefix sums (the last layer's last row
// only), two layers of S and the arg max of each layer packed in 2(n - k + 1) bits.
extern const DesignPath monotone_path;

// Lagrangian relaxation of the cell count: outputs in likelihood-ratio order only. Runs of equal
// ratio merged first; for a penalty per cell, the best grouping into any number of cells by a
// queue of candidate starts (amortized O(n) costs); the penalty searched until that grouping has
// k cells, or two groupings best for one penalty with fewer and more cells are spliced into one
// of k. One thread; O(n) storage, and the monotone path's when its probes run out.
extern const DesignPath penalty_path;

// True when the ratios P(1, y) / P(0, y) of the outputs that are not all-zero never decrease, or
// never increase, along y (a zero in one row is ratio 0 or infinity). Exact for every finite
// entry: the cross products are compared without rounding.
bool in_likelihood_ratio_order(const Channel& ch);

// The path a design of n outputs into 1 <= k < n cells takes: for outputs in likelihood-ratio
// order the one the cost model finds quicker on one thread (monotone for the fewest cells, else
// penalty), else the table path. A pure function of its arguments.
const DesignPath& path_for(int n, int k, bool in_order);

// path_for(ch.n, k, in_likelihood_ratio_order(ch)).
const DesignPath& choose_path(const Channel& ch, int k);

// The threads a design of n outputs into k cells on path starts when the caller names none:
// what the path's work repays of call_threads(), no more than fair_threads() leaves (machine.h).
// A design too small for a second thread asks the system nothing.
int default_threads(const DesignPath& path, int n, int k);

// Channels whose total weight lies outside [2^-10, 2^10] are designed scaled by a power of two.
// Returns the exponent e (0 inside the range): the design searches on 2^e P.
int design_scale(const Channel& ch);

// The design of ch into 1 <= k < n cells on the given path: fills cells[0..k] and returns mi,
// the cells' information from the caller's own P (cells_mi). A channel outside the range is
// searched on a copy scaled by 2^design_scale(ch), 2n doubles more, with cell costs that leave
// out the 1e-15 (the same for every grouping of k cells, it would swamp costs far below 1).
double design(int* cells, const Channel& ch, int k, const DesignPath& path, const Control& control,
              double L);

// ---- The table path's parts, for tests and benchmarks ----------------------------------------

// Rows of the cost table the table path holds at once: its working table g is
// n x cost_rows_held(n, k) doubles.
int cost_rows_held(int n, int k);

// The table path's search on its own: fills S and h (column-major n x k, zero-filled by the
// caller) inside the band z <= t <= n-k+z exactly as the dynamic program over the whole cost
// table does (candidates in increasing l, the first one taken whatever its value, later ones
// only when strictly greater), using g (n x cost_rows_held(n, k)) as working storage.
void table_search(double* S, double* h, double* g, const Channel& ch, int k, double L,
                  const Control& control);

// Cell boundaries from h: astar[0] = 0, astar[k] = n, cell z holds astar[z]..astar[z+1]-1.
void backtrack(int* astar, const double* h, int n, int k);

// Index of g(i, j), i <= j < n, in the cost table stored by rows without the lower triangle.
inline std::size_t packed_index(int i, int j, int n) {
  return (std::size_t)i * (2 * (std::size_t)n - (std::size_t)i + 1) / 2 + (std::size_t)(j - i);
}

// The whole cost table, n (n + 1) / 2 doubles stored by rows (packed_index), on its own.
void cost_table(double* g, const Channel& ch, double L, int threads);

// The dynamic program on its own, from the whole cost table that cost_table fills: the same S and
// h as table_search.
void dynamic_program(double* S, double* h, const double* g, int n, int k, int threads);

// ---- The monotone path's parts, for tests --------------------------------------------------

// Prefix sums of one row of P in double-double: hi[y] + lo[y] is the sum of entries 0..y-1 to
// within about 2^-100 of the row's total (n + 1 entries each).
void prefix_sums(double* hi, double* lo, const double* p, std::size_t stride, int n);

// The sum of entries a..b-1 from prefix_sums, never negative.
double range_sum(const double* hi, const double* lo, int a, int b);

// ---- The penalty path's parts, for tests and benchmarks -------------------------------------

// The first output of each run of outputs of equal likelihood ratio (decided exactly, as
// in_likelihood_ratio_order does) in starts[0..runs), and starts[runs] = n; an all-zero output
// joins the run before it (the first run when there is none). Returns runs (0 when n = 0).
int ratio_runs(int* starts, const Channel& ch);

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
void penalty_search(int* cells, const Channel& ch, int k, const Control& control, double L,
                    double offset, int budget, PenaltyReport* report);

// ---- Kernels ------------------------------------------------------------------------------

// Restricts the numeric kernels to their base (non-vector-extension) forms, or lifts that; both
// forms give the same bits, which is what tests compare.
void use_base_kernels(bool base);

} // namespace orvane

#endif
