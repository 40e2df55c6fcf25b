// Likelihood-ratio order of a channel's outputs and its runs of equal ratio, decided exactly from
// the signs of cross products.
#include <cstdint>
#include <cstring>

#include "design.h"

namespace orvane {

namespace {

// x = m 2^e with m a 53-bit integer, for a finite x > 0 (subnormals: m < 2^52, e = -1074).
struct Split {
  std::uint64_t m;
  int e;
};

Split split(double x) {
  std::uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  const int biased = (int)((u >> 52) & 0x7ff);
  const std::uint64_t frac = u & ((std::uint64_t(1) << 52) - 1);
  if (biased == 0) return {frac, -1074};
  return {frac | (std::uint64_t(1) << 52), biased - 1075};
}

int bit_length(unsigned __int128 v) {
  const std::uint64_t high = (std::uint64_t)(v >> 64);
  if (high) return 128 - __builtin_clzll(high);
  const std::uint64_t low = (std::uint64_t)v;
  return low ? 64 - __builtin_clzll(low) : 0;
}

// The sign of a b - c d for finite a, b, c, d >= 0, without rounding: each product is a 106-bit
// integer times a power of two, compared by their leading bits and then as integers.
int product_sign(double a, double b, double c, double d) {
  const bool left = a > 0.0 && b > 0.0, right = c > 0.0 && d > 0.0;
  if (!left || !right) return left ? 1 : right ? -1 : 0;
  // Rounded, each product is within 2^-53 of itself when it is normal: products further apart
  // than 2^-50 of the larger one have the sign of their difference. Only the others are compared
  // exactly.
  const double ab = a * b, cd = c * d;
  if (ab >= 0x1p-1022 && cd >= 0x1p-1022 && ab <= 0x1p1023 && cd <= 0x1p1023) {
    const double far = 0x1p-50 * (ab > cd ? ab : cd);
    if (ab - cd > far) return 1;
    if (cd - ab > far) return -1;
  }
  const Split sa = split(a), sb = split(b), sc = split(c), sd = split(d);
  unsigned __int128 x = (unsigned __int128)sa.m * sb.m, y = (unsigned __int128)sc.m * sd.m;
  int ex = sa.e + sb.e, ey = sc.e + sd.e;
  const int top_x = bit_length(x) + ex, top_y = bit_length(y) + ey;
  if (top_x != top_y) return top_x > top_y ? 1 : -1;
  // The same leading bit: shifting the one with the larger exponent keeps it within 106 bits.
  if (ex > ey)
    x <<= (ex - ey);
  else
    y <<= (ey - ex);
  return x > y ? 1 : x < y ? -1 : 0;
}

} // namespace

bool in_likelihood_ratio_order(const Channel& ch) {
  // Each output that is not all-zero is compared with the last such output before it: an all-zero
  // output changes no cell's sums, so it fits anywhere.
  bool up = false, down = false, have = false;
  double a0 = 0.0, a1 = 0.0;
  for (int y = 0; y < ch.n; ++y) {
    const double b0 = ch.p[(std::size_t)y * ch.stride], b1 = ch.p[(std::size_t)y * ch.stride + 1];
    if (b0 == 0.0 && b1 == 0.0) continue;
    if (have) {
      // ratio(b) - ratio(a) has the sign of b1 a0 - a1 b0.
      const int sign = product_sign(b1, a0, a1, b0);
      up = up || sign > 0;
      down = down || sign < 0;
      if (up && down) return false;
    }
    a0 = b0;
    a1 = b1;
    have = true;
  }
  return true;
}

int ratio_runs(int* starts, const Channel& ch) {
  // An all-zero output joins the run before it (the first run when none is before it): it
  // changes no cell's sums, so any grouping may hold it with either neighbour.
  int runs = 0;
  bool have = false;
  double a0 = 0.0, a1 = 0.0;
  for (int y = 0; y < ch.n; ++y) {
    const double b0 = ch.p[(std::size_t)y * ch.stride], b1 = ch.p[(std::size_t)y * ch.stride + 1];
    if (b0 == 0.0 && b1 == 0.0) continue;
    if (!have || product_sign(b1, a0, a1, b0) != 0) starts[runs++] = have ? y : 0;
    a0 = b0;
    a1 = b1;
    have = true;
  }
  if (runs == 0 && ch.n > 0) starts[runs++] = 0; // every output all-zero: one run
  starts[runs] = ch.n;
  return runs;
}

} // namespace orvane
