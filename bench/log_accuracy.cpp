// The plug-in's logarithm against 113-bit arithmetic: the worst error in units in the last place
// over ten million random arguments and the hard cases, and its agreement with its array form.
//   log_accuracy [count]
#include <quadmath.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mm_log.h"

namespace {

// Error of y as ln x, in units in the last place of the exact value.
double ulps(double x, double y) {
  const __float128 exact = logq((__float128)x);
  if (exact == 0) return y == 0 ? 0.0 : INFINITY;
  int e;
  frexpq(exact, &e);
  return (double)(fabsq((__float128)y - exact) / ldexpq((__float128)1, e - 53));
}

struct Tally {
  double worst = 0.0, worst_x = 0.0;
  long count = 0, differ_from_std = 0, array_mismatches = 0;
  std::vector<double> batch;

  void check_batch() {
    std::vector<double> y(batch.size());
    mm_log_array(y.data(), batch.data(), batch.size());
    for (std::size_t i = 0; i < batch.size(); ++i) {
      const double s = mm_log(batch[i]);
      if (std::memcmp(&s, &y[i], sizeof s) != 0) ++array_mismatches;
    }
    batch.clear();
  }
  void add(double x) {
    const double y = mm_log(x);
    const double e = ulps(x, y);
    if (e > worst) {
      worst = e;
      worst_x = x;
    }
    if (y != std::log(x)) ++differ_from_std;
    ++count;
    batch.push_back(x);
    if (batch.size() == 4096) check_batch();
  }
};

uint64_t next(uint64_t& s) { // xorshift64*
  s ^= s >> 12;
  s ^= s << 25;
  s ^= s >> 27;
  return s * 2685821657736338717ull;
}

double uniform(uint64_t& s) {
  return (double)(next(s) >> 11) * 0x1p-53;
}

} // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 10000000;
  Tally t;
  uint64_t s = 88172645463325252ull;
  // Across the whole positive range, uniform in the bits (every binade alike).
  for (long i = 0; i < count / 2; ++i) {
    const uint64_t u = next(s) % 0x7ff0000000000000ull;
    double x;
    std::memcpy(&x, &u, sizeof x);
    if (x > 0) t.add(x);
  }
  // The cost table's arguments, (0, 2], and arguments near 1.
  for (long i = 0; i < count / 4; ++i)
    t.add(2.0 - 2.0 * uniform(s));
  for (long i = 0; i < count / 4; ++i)
    t.add(1.0 + (uniform(s) - 0.5) * 0x1p-10);
  // Hard cases: every power of two and its neighbours, subnormals, the doubles next to 1.
  for (int e = -1074; e <= 1023; ++e) {
    const double x = std::ldexp(1.0, e);
    t.add(x);
    t.add(std::nextafter(x, 0.0));
    if (e < 1023) t.add(std::nextafter(x, INFINITY));
  }
  for (uint64_t u = 1; u < 100000; ++u) {
    double x;
    std::memcpy(&x, &u, sizeof x);
    t.add(x);
  }
  double up = 1.0, down = 1.0;
  for (int i = 0; i < 100000; ++i) {
    t.add(up = std::nextafter(up, 2.0));
    t.add(down = std::nextafter(down, 0.0));
  }
  t.check_batch();
  std::printf("%ld arguments: worst error %.4f ulp (at %a)\n", t.count, t.worst, t.worst_x);
  std::printf("results that differ from std::log: %ld; scalar and array forms differ: %ld\n",
              t.differ_from_std, t.array_mismatches);
  return t.worst <= 1.0 && t.array_mismatches == 0 ? 0 : 1;
}
