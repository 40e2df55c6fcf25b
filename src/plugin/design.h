// The quantizer design on plain arrays: cell-cost table, dynamic program and backtracking.
#ifndef ORVANE_DESIGN_H
#define ORVANE_DESIGN_H

namespace orvane {

// Cost in bits of a cell whose sums are s0 and s1, for an equally likely input, plus 1e-15.
// L is 1/ln 2. A zero sum contributes its limit value 0 (0 * ln 0 = 0).
double cell_cost(double s0, double s1, double L);

// Fills g(i, j) = cost of the cell i..j for 0 <= i <= j < n, g column-major n x n; entries below
// the diagonal are left alone. p0[y] and p1[y] are P(0, y) and P(1, y), stride apart.
void cost_table(double* g, const double* p, int stride, int n, double L);

// Fills S and h (both column-major n x k) inside the band z <= t <= n-k+z. Ties keep the
// smallest first output; h(t, z) always lies in z..t, so backtracking stays inside the tables.
void dynamic_program(double* S, double* h, const double* g, int n, int k);

// Cell boundaries from h: astar[0] = 0, astar[k] = n, cell z holds astar[z]..astar[z+1]-1.
void backtrack(double* astar, const double* h, int n, int k);

// Mutual information of the grouping with every output a cell of its own: the sum of the
// one-output cell costs, added in output order.
double identity_mi(const double* p, int stride, int n, double L);

}  // namespace orvane

#endif
