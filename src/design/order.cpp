// Likelihood-ratio order of a channel's outputs, decided exactly from the signs of cross products:
// the test of a channel's order, the sort into it, and its runs of equal ratio.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "design.h"
#include "storage.h"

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

// The bits of x without its sign: 0 for either zero, and compared as integers they order finite
// x >= 0 as the doubles do, whatever the processor's handling of subnormal numbers.
std::uint64_t magnitude(double x) {
  std::uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return u & ~(std::uint64_t(1) << 63);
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
  const bool left = magnitude(a) != 0 && magnitude(b) != 0;
  const bool right = magnitude(c) != 0 && magnitude(d) != 0;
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

// x = f 2^e with f in [1, 2), for a finite x > 0 given by its bits: from the bits of a normal
// x, else (a subnormal) from its mantissa normalised.
double fraction(std::uint64_t bits, int* e) {
  const std::uint64_t mantissa = bits & ((std::uint64_t(1) << 52) - 1);
  const int biased = (int)(bits >> 52);
  if (biased == 0) {
    const int top = 63 - __builtin_clzll(mantissa); // the leading bit, below bit 52
    *e = top - 1074;
    return (double)mantissa / (double)(std::uint64_t(1) << top);
  }
  *e = biased - 1023;
  const std::uint64_t one = (std::uint64_t(1023) << 52) | mantissa;
  double f;
  std::memcpy(&f, &one, sizeof f);
  return f;
}

// A key that never orders two outputs against their exact ratios a / b (a, b finite, not both
// 0): 0 / b lowest, a / 0 highest, else e 2^50 + (bits(f) - bits(1)) / 4 for a / b ~ f 2^e,
// f in [1, 2] (|e| <= 2098: the key fits in 62 bits). The quotient f is of two numbers in
// [1, 2), so it neither overflows nor meets a subnormal, and its rounding and the 2 bits
// dropped, being monotone, only tie ratios that differ (as a rounded a / b would).
std::int64_t ratio_key(double a, double b) {
  const std::uint64_t ua = magnitude(a), ub = magnitude(b);
  if (ua == 0) return INT64_MIN;
  if (ub == 0) return INT64_MAX;
  int ea = 0, eb = 0;
  const double ma = fraction(ua, &ea), mb = fraction(ub, &eb);
  const bool below = ma < mb; // then 2 ma / mb in (1, 2), the exponent one less
  const double f = (below ? 2.0 * ma : ma) / mb;
  const int e = ea - eb - (below ? 1 : 0);
  std::uint64_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  const std::uint64_t one = std::uint64_t(1023) << 52; // the bits of 1.0
  return (std::int64_t)e * (std::int64_t(1) << 50) + (std::int64_t)((bits - one) >> 2);
}

// An output and its key.
struct Keyed {
  std::int64_t key;
  int y;
};

// Sorts from[0..n) by key, stably, by bytes of the key from the lowest (a least significant
// digit radix sort) between from and the n elements of spare, skipping a byte every element
// shares; returns the block that holds the result.
Keyed* radix_sort(Keyed* from, Keyed* spare, std::size_t n) {
  if (n == 0) return from;
  // The keys as unsigned numbers in the same order: the sign bit flipped.
  auto digit = [](const Keyed& k, int byte) {
    return (unsigned)((((std::uint64_t)k.key ^ (std::uint64_t(1) << 63)) >> (8 * byte)) & 0xff);
  };
  std::size_t counts[8][256] = {};
  for (std::size_t i = 0; i < n; ++i)
    for (int b = 0; b < 8; ++b)
      ++counts[b][digit(from[i], b)];
  for (int b = 0; b < 8; ++b) {
    std::size_t* c = counts[b];
    if (c[digit(from[0], b)] == n) continue;
    std::size_t at = 0;
    for (int d = 0; d < 256; ++d) {
      const std::size_t count = c[d];
      c[d] = at;
      at += count;
    }
    for (std::size_t i = 0; i < n; ++i)
      spare[c[digit(from[i], b)]++] = from[i];
    std::swap(from, spare);
  }
  return from;
}

} // namespace

void likelihood_ratio_sort(int* order, const Channel& ch) {
  const std::size_t n = (std::size_t)ch.n;
  auto at = [&ch](int y, int row) { return ch.p[(std::size_t)y * ch.stride + row]; };
  Block<Keyed> keys(2 * n); // the keys and the radix sort's spare block
  Keyed *first = keys.get(), *second = keys.get() + n;
  std::size_t live = 0, never = n;
  // Outputs that never occur go to the end of order, in their order, written from the back.
  for (int y = ch.n - 1; y >= 0; --y)
    if (magnitude(at(y, 0)) == 0 && magnitude(at(y, 1)) == 0) order[--never] = y;
  for (int y = 0; y < ch.n; ++y)
    if (magnitude(at(y, 0)) != 0 || magnitude(at(y, 1)) != 0)
      first[live++] = Keyed{ratio_key(at(y, 0), at(y, 1)), y};
  const Keyed* keyed = radix_sort(first, second, live);
  for (std::size_t i = 0; i < live; ++i)
    order[i] = keyed[i].y;
  // Runs of equal keys are in P's order; where their exact ratios differ, the run is sorted again
  // by exact cross products. Outputs with the same two entries (the common tie) are equal.
  auto less = [&at](int x, int y) {
    return product_sign(at(x, 0), at(y, 1), at(y, 0), at(x, 1)) < 0;
  };
  for (std::size_t start = 0, end; start < live; start = end) {
    bool differ = false;
    for (end = start + 1; end < live && keyed[end].key == keyed[start].key; ++end) {
      const int x = order[end - 1], y = order[end];
      if (magnitude(at(x, 0)) == magnitude(at(y, 0)) && magnitude(at(x, 1)) == magnitude(at(y, 1)))
        continue;
      differ = differ || less(x, y) || less(y, x);
    }
    if (differ) std::stable_sort(order + start, order + end, less);
  }
}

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

int ratio_runs(int* starts, const Channel& ch, Poll& poll) {
  // An all-zero output joins the run before it (the first run when none is before it): it
  // changes no cell's sums, so any grouping may hold it with either neighbour.
  int runs = 0;
  bool have = false;
  double a0 = 0.0, a1 = 0.0;
  for (int y = 0; y < ch.n; ++y) {
    if (y % 4096 == 4095) poll.count(4096 * 15); // some 15 ns an output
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

int ratio_runs(int* starts, const Channel& ch) {
  Stop never(nullptr);
  Poll poll(never);
  return ratio_runs(starts, ch, poll);
}

} // namespace orvane
