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

// (hi_b + lo_b) - (hi_a + lo_a), never negative: the difference of the high parts is split
// exactly into s + e (TwoSum), and the low parts join its error term. Every path takes a cell's
// sums from double-double prefix sums by this one function, so the same cells have the same sums.
inline double dd_difference(double hi_b, double lo_b, double hi_a, double lo_a) {
  const double s = hi_b - hi_a;
  const double b = s - hi_b;
  const double e = (hi_b - (s - b)) + (-hi_a - b);
  const double d = s + (e + (lo_b - lo_a));
  return d > 0.0 ? d : 0.0;
}

// *h + *l += x: x is added with its rounding error kept (TwoSum) and the pair renormalised, so a
// running sum stays within about 2^-104 of itself per step (each step of prefix_sums).
inline void dd_accumulate(double* h, double* l, double x) {
  const double s = *h + x;
  const double b = s - *h;
  const double e = (*h - (s - b)) + (x - b);
  const double t = *l + e;
  *h = s + t;
  *l = t - (*h - s);
}

// A double-double number hi + lo, renormalised: |lo| is at most half a unit in the last place of
// hi.
struct DD {
  double hi, lo;
};

// a + b, b added with its rounding error kept (TwoSum) and the pair renormalised.
inline DD dd_add(DD a, double b) {
  const double s = a.hi + b;
  const double v = s - a.hi;
  const double e = ((a.hi - (s - v)) + (b - v)) + a.lo;
  const double h = s + e;
  return {h, e - (h - s)};
}

// a > b.
inline bool dd_greater(DD a, DD b) {
  return a.hi > b.hi || (a.hi == b.hi && a.lo > b.lo);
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
