// Tests of the plug-in's logarithm: exact values, accuracy against extended precision, the same
// bits in the scalar and the array form, and the same bits on every platform.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fixtures.h"
#include "mmatrix.h"

namespace {

// A fixed sequence of arguments (xorshift64*), the same on every platform: half spread over
// every binade of the positive doubles, half in (0, 2], where the cost table's ratios lie.
std::vector<double> arguments(std::size_t count) {
  std::vector<double> x;
  uint64_t s = 0x9e3779b97f4a7c15ull;
  for (std::size_t i = 0; i < count; ++i) {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    const uint64_t r = s * 2685821657736338717ull;
    x.push_back(i % 2 ? from_bits(r % 0x7ff0000000000000ull) : 2.0 - (double)(r >> 11) * 0x1p-52);
  }
  return x;
}

// Error of y as ln x in units in the last place of the exact value, measured in long double.
double ulps(double x, double y) {
  const long double exact = std::log((long double)x);
  if (exact == 0) return y == 0 ? 0.0 : INFINITY;
  int e;
  std::frexp((double)exact, &e);
  return (double)(std::fabs((long double)y - exact) / std::ldexp(1.0L, e - 53));
}

TEST(Logarithm, ExactValues) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(bits(mm_log(1.0)), bits(0.0)); // +0, exactly
  EXPECT_EQ(mm_log(0.0), -inf);
  EXPECT_EQ(mm_log(-0.0), -inf);
  EXPECT_EQ(mm_log(inf), inf);
  EXPECT_TRUE(std::isnan(mm_log(-1.0)));
  EXPECT_TRUE(std::isnan(mm_log(-inf)));
  EXPECT_TRUE(std::isnan(mm_log(std::nan(""))));
  EXPECT_TRUE(std::isnan(mm_log(-1e-310)));
  EXPECT_EQ(mm_log(2.0), 0x1.62e42fefa39efp-1); // ln 2 rounded to nearest
  EXPECT_EQ(1.0 / mm_log(2.0), 1.4426950408889634);
  EXPECT_EQ(mm_log(0.5), -0x1.62e42fefa39efp-1);
  EXPECT_EQ(mm_log(0x1p-1074), -744.44007192138126);
  EXPECT_EQ(mm_log(std::numeric_limits<double>::max()), 709.78271289338397);
}

TEST(Logarithm, WithinOneUnitInTheLastPlace) {
  std::vector<double> x = arguments(200000);
  for (int e = -1074; e <= 1023; ++e) { // powers of two, their neighbours, subnormals among them
    const double p = std::ldexp(1.0, e);
    x.push_back(p);
    x.push_back(std::nextafter(p, 0.0));
    x.push_back(std::nextafter(p, 4.0 * p));
  }
  double up = 1.0, down = 1.0;
  for (int i = 0; i < 20000; ++i) { // next to 1, where ln x is tiny
    x.push_back(up = std::nextafter(up, 2.0));
    x.push_back(down = std::nextafter(down, 0.0));
  }
  for (uint64_t u = 1; u < 20000; u += 7)
    x.push_back(from_bits(u));
  double worst = 0.0, at = 0.0;
  for (double v : x)
    if (v > 0 && std::isfinite(v)) {
      const double e = ulps(v, mm_log(v));
      if (e > worst) {
        worst = e;
        at = v;
      }
    }
  EXPECT_LE(worst, 1.0) << "at " << at;
}

TEST(Logarithm, ArrayFormGivesTheScalarBits) {
  std::vector<double> x = arguments(5000);
  const double inf = std::numeric_limits<double>::infinity();
  // Every class of argument, at every position of a vector register.
  const double special[] = {0.0, -0.0, 1.0, inf, -inf, std::nan(""), -2.5, 5e-324, 2.2e-308, 1.0};
  for (int i = 0; i < 40; ++i)
    x.insert(x.begin() + 97 * i, special[i % 10]);
  for (std::size_t offset : {0, 1, 3}) {
    SCOPED_TRACE(offset);
    const std::size_t n = x.size() - offset;
    for (auto array : {mm_log_array, mm_log_array_base}) {
      std::vector<double> y(n + 1, 7.0);
      array(y.data(), x.data() + offset, n);
      std::size_t differ = 0;
      for (std::size_t i = 0; i < n; ++i)
        differ += bits(y[i]) != bits(mm_log(x[offset + i]));
      EXPECT_EQ(differ, 0u);
      EXPECT_EQ(y[n], 7.0); // nothing written past the end
    }
  }
}

TEST(Logarithm, SameBitsOnEveryPlatform) {
  // FNV-1a of the results' bits: any difference in any last bit changes it.
  uint64_t hash = 0xcbf29ce484222325ull;
  for (double v : arguments(1 << 16)) {
    const uint64_t b = bits(mm_log(v));
    for (int i = 0; i < 8; ++i)
      hash = (hash ^ ((b >> (8 * i)) & 0xff)) * 0x100000001b3ull;
  }
  EXPECT_EQ(hash, 6610506317205739261ull); // GCC -O0 and -O3, clang, mingw-w64 under wine
}

} // namespace
