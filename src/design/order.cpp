// Likelihood-ratio order of a channel's outputs, decided exactly from the signs of cross products.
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

bool in_likelihood_ratio_order(const Channel& ch, Poll& poll) {
  // Each output that is not all-zero is compared with the last such output before it: an all-zero
  // output changes no cell's sums, so it fits anywhere.
  bool up = false, down = false, have = false;
  double a0 = 0.0, a1 = 0.0;
  for (int y = 0; y < ch.n; ++y) {
    if (y % 4096 == 4095) poll.count(4096 * 15); // some 15 ns an output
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

bool in_likelihood_ratio_order(const Channel& ch) {
  Stop never(nullptr);
  Poll poll(never);
  return in_likelihood_ratio_order(ch, poll);
}

} // namespace orvane
