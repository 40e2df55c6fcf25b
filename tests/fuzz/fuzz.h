// What the fuzz targets share: the check that turns a broken promise into a crash, and values
// drawn to reach the edges of the arithmetic.
#ifndef ORVANE_FUZZ_FUZZ_H
#define ORVANE_FUZZ_FUZZ_H

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

// A failed check is a finding: report it and abort, so that the fuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                                           \
  do {                                                                                             \
    if (!(cond)) {                                                                                 \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);                \
      std::abort();                                                                                \
    }                                                                                              \
  } while (0)

namespace fuzz {

// A double: often one of the values where arithmetic turns, often a probability-like weight or a
// small count, else any bit pattern.
inline double value(FuzzedDataProvider& in) {
  static const double edges[] = {0.0,
                                 -0.0,
                                 1.0,
                                 0.5,
                                 0.25,
                                 -1.0,
                                 -0.5,
                                 2.9,
                                 1e-300,
                                 5e-324,
                                 2.2250738585072014e-308,
                                 1e300,
                                 1e308,
                                 1.7976931348623157e308,
                                 -1.7976931348623157e308,
                                 1e20,
                                 2147483647.0,
                                 2147483648.0,
                                 -2147483648.0,
                                 -2147483649.0,
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN()};
  switch (in.ConsumeIntegralInRange(0, 3)) {
  case 0:
    return edges[in.ConsumeIntegralInRange<std::size_t>(0, sizeof edges / sizeof *edges - 1)];
  case 1:
    return in.ConsumeIntegral<uint8_t>() / 255.0;
  case 2:
    return in.ConsumeIntegralInRange(0, 40);
  default: {
    const uint64_t bits = in.ConsumeIntegral<uint64_t>();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  }
}

} // namespace fuzz

#endif
