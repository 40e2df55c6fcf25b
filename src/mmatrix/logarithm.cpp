// The natural logarithm of the plug-in: the same bits on every IEEE-754 platform, scalar or vector.
//
// x = 2^k * m with m in [sqrt(1/2), sqrt(2)), f = m - 1 and s = f / (2 + f), so that
//   ln m = ln((1 + s) / (1 - s)) = 2s + s R(s^2),   R(z) = 2z/3 + 2z^2/5 + 2z^3/7 + ...
// and, since 2s = f - f^2/2 + s f^2/2,
//   ln m = f - f^2/2 + s (f^2/2 + R).
// R is a minimax polynomial for |s| <= 3 - 2 sqrt(2) (relative error below 2^-50.9; it enters the
// result scaled by R/2 < 0.01). k ln 2 is split into a part exact for every k and a small rest,
// and k ln2_hi + f is summed with its rounding error kept, so the error stays below 0.9 units in
// the last place (0.85 the worst of ten million arguments). Only +, -, *, / and bit operations are
// used, each once and in a fixed order: no platform library, no fused multiply-add (the build turns
// contraction off), so the vector loop computes every element exactly as the scalar form does.
#if defined(__clang__)
// Clang contracts into fused multiply-adds within an expression unless told not to; GCC ignores
// the pragma and takes the build's -ffp-contract=off.
#pragma STDC FP_CONTRACT OFF
#endif
#include <cstdint>
#include <limits>

#include "mm_internal.h"
#include "mm_log.h"

namespace {

const double kLn2Hi = 0x1.62e42fefa3800p-1;  // 42 significant bits: k * kLn2Hi is exact
const double kLn2Lo = 0x1.ef35793c76730p-45; // ln 2 - kLn2Hi
const double kR0 = 0x1.5555555555558p-1, kR1 = 0x1.99999999952a7p-2, kR2 = 0x1.2492492df7080p-2,
             kR3 = 0x1.c71c62defbc08p-3, kR4 = 0x1.7462b65697063p-3, kR5 = 0x1.39fe2df00adfbp-3,
             kR6 = 0x1.2b5a8673095a5p-3;
const uint64_t kSmallestNormal = 0x0010000000000000; // bits of 2^-1022
const uint64_t kInfinity = 0x7ff0000000000000;       // bits of +Inf
// Added to the bits of x, it carries into the exponent exactly when m would reach sqrt(2).
const uint64_t kHalfSqrt2Shift = 0x3ff0000000000000 - 0x3fe6a09e667f3bcd;
const double kTwo52 = 4503599627370496.0;

// ln x for a positive normal x, less `scaled` in the exponent (x was multiplied by 2^scaled).
inline double log_normal(double x, double scaled) {
  const uint64_t u = mm::bit_cast<uint64_t>(x);
  const uint64_t e = (u + kHalfSqrt2Shift) >> 52; // biased exponent of x / m
  const double m = mm::bit_cast<double>(u - ((e - 1023) << 52));
  // e is below 2^12, so 2^52 + e is exact and so is the difference.
  const double k = (mm::bit_cast<double>(e | 0x4330000000000000) - (kTwo52 + 1023.0)) - scaled;
  const double f = m - 1.0;       // exact: m lies within a factor 2 of 1
  const double s = f / (m + 1.0); // m + 1 is the double 2 + f
  const double z = s * s, w = z * z;
  // R = z (R0 + R1 z + ... + R6 z^6), in pairs, so that its terms are summed side by side.
  const double p = ((kR0 + z * kR1) + w * (kR2 + z * kR3)) + (w * w) * ((kR4 + z * kR5) + w * kR6);
  const double hfsq = 0.5 * f * f;
  const double a = k * kLn2Hi;
  const double hi = a + f;
  const double lo = f - (hi - a); // exact: |a| >= |f| whenever a is not 0
  const double tail = (s * z) * p + (s * hfsq + k * kLn2Lo);
  return hi + ((lo - hfsq) + tail);
}

// ln x for every other input: subnormals are scaled into the normal range first.
double log_special(double x) {
  if (x > 0.0 && x < 0x1p-1022) return log_normal(x * 0x1p54, 54.0);
  if (x == 0.0) return -std::numeric_limits<double>::infinity();
  if (x > 0.0 || x != x) return x + x; // Inf stays Inf, NaN stays NaN
  return std::numeric_limits<double>::quiet_NaN();
}

inline bool normal_positive(double x) {
  return mm::bit_cast<uint64_t>(x) - kSmallestNormal < kInfinity - kSmallestNormal;
}

// A block of elements in the vector loop, then the rare others one by one.
inline void log_block(double* dest, const double* x, std::size_t n) {
  uint64_t others = 0;
  for (std::size_t i = 0; i < n; ++i) {
    dest[i] = log_normal(x[i], 0.0);
    others |= (uint64_t)!normal_positive(x[i]);
  }
  if (others)
    for (std::size_t i = 0; i < n; ++i)
      if (!normal_positive(x[i])) dest[i] = log_special(x[i]);
}

void log_loop(double* dest, const double* x, std::size_t n) {
  log_block(dest, x, n);
}

} // namespace

#if defined(__GNUC__) && defined(__x86_64__)
// The same loop in 4-wide registers: the same operations per element, so the same bits.
__attribute__((target("avx2"))) void mm_log_array_avx2(double* dest, const double* x,
                                                       std::size_t n) {
  log_block(dest, x, n);
}
#endif

double mm_log(double x) {
  return normal_positive(x) ? log_normal(x, 0.0) : log_special(x);
}

void mm_log_array_base(double* dest, const double* x, std::size_t n) {
  log_loop(dest, x, n);
}

void mm_log_array(double* dest, const double* x, std::size_t n) {
#if defined(__GNUC__) && defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) return mm_log_array_avx2(dest, x, n);
#endif
  log_loop(dest, x, n);
}
