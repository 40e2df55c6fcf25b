// The design's numeric kernels: loops compiled once for any processor and once for its vector
// extension, chosen at run time in one place; both forms do the same operations per element, so
// they give the same bits. Private to the design unit.
#ifndef ORVANE_KERNELS_H
#define ORVANE_KERNELS_H

// Every numeric file of the design unit includes this header first. Clang contracts a * b + c
// into a fused multiply-add within an expression by default and honours this pragma; GCC ignores
// it and contracts in C++ unless -ffp-contract=off, which the build passes to both. The pragma
// keeps a Clang build that misses the flag (a hand-made mex command) to the same bits.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#endif

#include <cfloat>
#include <cmath>

namespace orvane {

// L = 1 / ln 2 with the plug-in's own logarithm: nats to bits, in every cell cost.
double bits_per_nat();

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
  // out[q] = the cost of the cell whose sums are s0[q] and s1[q], plus offset (1e-15 as the cost
  // table defines it, or 0): ((s0 L) ln(2 s0 / (s0 + s1)) + (s1 L) ln(2 s1 / (s0 + s1))) * 0.5,
  // the ratios, their logarithms and the terms in one pass.
  void (*costs)(double* out, const double* s0, const double* s1, int len, double offset);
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

// The kernels for this processor, or the base ones when tests asked for them (use_base_kernels).
const Kernels& kernels();

} // namespace orvane

#endif
