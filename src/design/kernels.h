// The design's numeric kernels: loops compiled once for any processor and once for its vector
// extension, chosen at run time; both forms do the same operations per element, so the same bits.
#ifndef ORVANE_KERNELS_H
#define ORVANE_KERNELS_H

#include <cfloat>
#include <cmath>

namespace orvane {

// A term (s L) ln(2s / (s0 + s1)) of a cell cost; not finite (0 ln 0 and worse) counts as 0.
inline double finite_or_0(double v) {
  return std::fabs(v) <= DBL_MAX ? v : 0.0;
}

// Double-double prefix sums of both rows of a channel: the sum of row x over outputs 0..y-1 is
// hi[x][y] + lo[x][y].
struct Prefix {
  const double* hi[2];
  const double* lo[2];
};

struct Kernels {
  // r[q] = 2 s0[q] / (s0[q] + s1[q]) and r[len + q] = 2 s1[q] / (s0[q] + s1[q]).
  void (*ratios)(double* r, const double* s0, const double* s1, int len);
  // out[q] = the cell cost from the sums and lg, the logarithms of their ratios (as ratios lays
  // them out), plus offset (1e-15 as the cost table defines it, or 0).
  void (*costs)(double* out, const double* s0, const double* s1, const double* lg, int len,
                double L, double offset);
  // The first candidate of S(t, z) for t in [ta, tb): S[t] = prev + g[t], h[t] = l.
  void (*first)(double* S, double* h, const double* g, double prev, double l, int ta, int tb);
  // A later candidate of row l: taken only when strictly greater (NaN never is).
  void (*relax1)(double* S, double* h, const double* g, double prev, double l, int ta, int tb);
  // Four later rows l..l+3 offered in that order.
  void (*relax4)(double* S, double* h, const double* const* g, const double* prev, double l, int ta,
                 int tb);
  // s0[q], s1[q] = the sums of outputs l0+q..end-1 (q < len) from the prefix sums, never negative.
  void (*range_sums)(double* s0, double* s1, const Prefix& pre, int l0, int len, int end);
};

// The kernels for this processor, or the base ones when tests asked for them.
const Kernels& kernels();

} // namespace orvane

#endif
