// The quantizer design on plain arrays: cell costs, the dynamic program and backtracking.
#ifndef ORVANE_DESIGN_H
#define ORVANE_DESIGN_H

#include <cstddef>
#include <cstdint>

namespace orvane {

// Cost in bits of a cell whose sums are s0 and s1, for an equally likely input, plus 1e-15:
// ((s0 L) ln(2 s0 / (s0 + s1)) + (s1 L) ln(2 s1 / (s0 + s1))) * 0.5 + 1e-15 with the plug-in's
// logarithm, L = 1/ln 2. A term that is not finite (a zero sum: 0 ln 0) counts as its limit 0.
double cell_cost(double s0, double s1, double L);

// Mutual information of the grouping with every output a cell of its own: the sum of the
// one-output cell costs, added in output order.
double identity_mi(const double* p, int stride, int n, double L);

// The threads a design of n outputs into k cells is best given on this machine: every processor
// the process may use, or 1 when the design is too small to gain from more.
int design_threads(int n, int k);

// Rows of the cost table a design of n outputs into k < n cells holds at once: its working table
// g is n x cost_rows_held(n, k) doubles.
int cost_rows_held(int n, int k);

// Bytes of the records a call of k cells over n outputs holds at its peak: the working tables g,
// S and h, astar, Qstar and mi (for k >= n, the n x n identity Qstar and mi), each with its
// column table; saturates at UINT64_MAX. Neither the copy of P nor the result arrays count.
std::uint64_t design_bytes(int n, int k);

// The exact design for 1 <= k < n: fills S and h (column-major n x k, zero-filled by the caller)
// inside the band z <= t <= n-k+z exactly as the dynamic program over the whole cost table does
// (candidates in increasing l, the first one taken whatever its value, later ones only when
// strictly greater), using g (n x cost_rows_held(n, k)) as working storage. p[y*stride] and
// p[y*stride + 1] are P(0, y) and P(1, y). The results are the same bits for every thread count.
void design(double* S, double* h, double* g, const double* p, int stride, int n, int k, double L,
            int threads);

// Cell boundaries from h: astar[0] = 0, astar[k] = n, cell z holds astar[z]..astar[z+1]-1.
void backtrack(double* astar, const double* h, int n, int k);

// Index of g(i, j), i <= j < n, in the cost table stored by rows without the lower triangle.
inline std::size_t packed_index(int i, int j, int n) {
  return (std::size_t)i * (2 * (std::size_t)n - (std::size_t)i + 1) / 2 + (std::size_t)(j - i);
}

// The whole cost table, n (n + 1) / 2 doubles stored by rows (packed_index), on its own.
void cost_table(double* g, const double* p, int stride, int n, double L, int threads);

// The dynamic program on its own, from the whole cost table that cost_table fills: the same S and
// h as design.
void dynamic_program(double* S, double* h, const double* g, int n, int k, int threads);

} // namespace orvane

#endif
