// The quantizer design: cell-cost table by running sums, the banded dynamic program, backtracking.
#include "design.h"

#include <cmath>
#include <cstddef>

namespace orvane {

namespace {

// One term s * L * ln(2s / (s0 + s1)) of a cell cost.
double term(double s, double total, double L) {
  if (s == 0.0) return 0.0;  // the limit of s ln s as s -> 0
  const double v = (s * L) * std::log((2.0 * s) / total);
  // The ratio underflows to 0 only when s is below 2^-1074 of the cell's total: the term is then
  // far below the rounding of the cell's other term, and its limit value is the right answer.
  return std::isfinite(v) ? v : 0.0;
}

inline std::size_t at(int r, int c, int rows) { return (std::size_t)c * (std::size_t)rows + r; }

}  // namespace

double cell_cost(double s0, double s1, double L) {
  const double total = s0 + s1;
  return (term(s0, total, L) + term(s1, total, L)) * 0.5 + 1e-15;
}

void cost_table(double* g, const double* p, int stride, int n, double L) {
  for (int i = 0; i < n; ++i) {
    double s0 = 0.0, s1 = 0.0;
    for (int j = i; j < n; ++j) {
      s0 += p[(std::size_t)j * stride];
      s1 += p[(std::size_t)j * stride + 1];
      g[at(i, j, n)] = cell_cost(s0, s1, L);
    }
  }
}

void dynamic_program(double* S, double* h, const double* g, int n, int k) {
  for (int t = 0; t <= n - k; ++t) S[at(t, 0, n)] = g[at(0, t, n)];
  for (int z = 1; z < k; ++z) {
    const double* prev = S + at(0, z - 1, n);
    for (int t = z; t <= n - k + z; ++t) {
      const double* gt = g + at(0, t, n);
      // The first candidate is taken whatever its value, so every entry has a first output in
      // z..t even when all candidates lie below any fixed starting value; later ones must be
      // strictly greater, which gives ties to the smallest l.
      double best = prev[z - 1] + gt[z];
      int arg = z;
      for (int l = z + 1; l <= t; ++l) {
        const double cand = prev[l - 1] + gt[l];
        if (cand > best) {
          best = cand;
          arg = l;
        }
      }
      S[at(t, z, n)] = best;
      h[at(t, z, n)] = (double)arg;
    }
  }
}

void backtrack(double* astar, const double* h, int n, int k) {
  astar[0] = 0.0;
  astar[k] = (double)n;
  for (int z = k - 1; z >= 1; --z) {
    const int r = (int)astar[z + 1] - 1;
    astar[z] = h[at(r, z, n)];
  }
}

double identity_mi(const double* p, int stride, int n, double L) {
  double mi = 0.0;
  for (int y = 0; y < n; ++y)
    mi += cell_cost(p[(std::size_t)y * stride], p[(std::size_t)y * stride + 1], L);
  return mi;
}

}  // namespace orvane
