// The straightforward design the benchmarks and the tests measure orvane against: the whole
// column-major n x n cost table by running sums, one logarithm call per term, and the dynamic
// program column by column, single-threaded, exactly as the algorithm reads.
#ifndef ORVANE_SUPPORT_REFERENCE_H
#define ORVANE_SUPPORT_REFERENCE_H

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "mmatrix.h"

namespace reference {

// The logarithms a reference may use: the platform's, or the plug-in's own.
struct StdLog {
  double operator()(double x) const { return std::log(x); }
};
struct MmLog {
  double operator()(double x) const { return mm_log(x); }
};

// The cost of a cell; a term that is not finite (0 ln 0) counts as its limit 0.
template <class Log> double cell_cost(double s0, double s1, double L) {
  const Log log;
  double a0 = (s0 * L) * log((2.0 * s0) / (s0 + s1));
  double a1 = (s1 * L) * log((2.0 * s1) / (s0 + s1));
  if (!std::isfinite(a0)) a0 = 0.0;
  if (!std::isfinite(a1)) a1 = 0.0;
  return (a0 + a1) * 0.5 + 1e-15;
}

// g(i, j) at g[j*n + i] for i <= j; p[y*stride] and p[y*stride + 1] are P(0, y) and P(1, y).
template <class Log> void cost_table(double* g, const double* p, int stride, int n, double L) {
  for (int i = 0; i < n; ++i) {
    double s0 = 0.0, s1 = 0.0;
    for (int j = i; j < n; ++j) {
      s0 += p[(std::size_t)j * stride];
      s1 += p[(std::size_t)j * stride + 1];
      g[(std::size_t)j * n + i] = cell_cost<Log>(s0, s1, L);
    }
  }
}

// S and h column-major n x k. The first candidate is taken whatever its value (the same as
// starting from -10000 whenever a candidate exceeds it), later ones only when strictly greater.
inline void dynamic_program(double* S, double* h, const double* g, int n, int k) {
  const std::size_t un = (std::size_t)n;
  for (int t = 0; t <= n - k; ++t)
    S[t] = g[(std::size_t)t * un];
  for (int z = 1; z < k; ++z)
    for (int t = z; t <= n - k + z; ++t) {
      double best = S[(z - 1) * un + z - 1] + g[(std::size_t)t * un + z];
      int arg = z;
      for (int l = z + 1; l <= t; ++l) {
        const double c = S[(z - 1) * un + l - 1] + g[(std::size_t)t * un + l];
        if (c > best) {
          best = c;
          arg = l;
        }
      }
      S[z * un + t] = best;
      h[z * un + t] = arg;
    }
}

struct Design {
  std::vector<double> S, h; // column-major n x k
  std::vector<int> astar;   // k + 1 boundaries
  double mi = 0.0;
};

// The whole design for 1 <= k < n, its tables zero-filled by calloc as the plug-in's records are.
template <class Log> Design design(const double* p, int stride, int n, int k, double L) {
  const std::size_t un = (std::size_t)n, nk = un * (std::size_t)k;
  double* g = (double*)std::calloc(un * un, sizeof(double));
  double* S = (double*)std::calloc(nk, sizeof(double));
  double* h = (double*)std::calloc(nk, sizeof(double));
  if (!g || !S || !h) {
    std::free(g);
    std::free(S);
    std::free(h);
    throw std::bad_alloc();
  }
  cost_table<Log>(g, p, stride, n, L);
  dynamic_program(S, h, g, n, k);
  std::free(g);
  Design d;
  d.astar.assign((std::size_t)k + 1, 0);
  d.astar[k] = n;
  for (int z = k - 1; z >= 1; --z)
    d.astar[z] = (int)h[z * un + d.astar[z + 1] - 1];
  d.mi = S[(std::size_t)(k - 1) * un + n - 1];
  d.S.assign(S, S + nk);
  d.h.assign(h, h + nk);
  std::free(S);
  std::free(h);
  return d;
}

} // namespace reference

#endif
