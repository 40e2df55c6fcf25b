// The design unit's inner parts, for its tests and benchmarks: product code calls design.h and
// call.h only.
#ifndef ORVANE_PARTS_H
#define ORVANE_PARTS_H

#include <cstddef>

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

// Restricts the numeric kernels, the logarithm among them, to their base (non-vector-extension)
// forms, or lifts that; both forms give the same bits, which is what tests compare.
void use_base_kernels(bool base);

} // namespace orvane

#endif
