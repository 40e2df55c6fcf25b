// Fuzzing orvane_sort and orvane_info through the stand-in host: any argument count, class,
// shape and value, full or sparse. Every call answers what it promises or ends in the error
// service: a sort a permutation of P's columns in likelihood-ratio order, the information of a
// grouping a finite, nonnegative number.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <vector>

#include "fuzz.h"
#include "gateway.h"
#include "host.h"

namespace {

using V = std::vector<double>;

struct Arg {
  host::Array array;
  int m = 0, n = 0;
  V values;
  bool sparse = false;
};

Arg argument(FuzzedDataProvider& in) {
  Arg a;
  const int kind = in.ConsumeIntegralInRange(0, 19);
  a.m = in.ConsumeIntegralInRange(0, 4);
  a.n = in.ConsumeBool() ? in.ConsumeIntegralInRange(0, 12) : in.ConsumeIntegralInRange(0, 200);
  for (int i = 0; i < a.m * a.n; ++i)
    a.values.push_back(in.ConsumeBool() ? (double)in.ConsumeIntegralInRange(0, 2)
                                        : fuzz::value(in));
  if (kind <= 2) {
    a.array = host::make_double(a.m, a.n, a.values);
  } else if (kind == 3) {
    a.array = host::make_complex(a.m, a.n, a.values);
  } else if (kind <= 5) {
    a.array = host::make_sparse(a.m, a.n, a.values, kind == 5);
    a.sparse = true;
  } else if (kind <= 15) {
    a.array = host::make_typed((host::Class)(kind - 5), a.m, a.n, a.values); // Single .. Logical
  } else {
    a.array = host::make_class((host::Class)(kind - 5), a.m, a.n); // Char .. Function
  }
  return a;
}

// The ratio order of two columns of a sorted result, exactly: -1, 0 or 1 as x's ratio is below,
// equal to or above y's, for outputs that occur.
bool not_after(double x0, double x1, double y0, double y1) {
  // x0 / x1 <= y0 / y1 for nonnegative entries, x and y not both zero: x0 y1 <= y0 x1, from
  // long double products, exact for the small integers and the powers of two mostly drawn, and
  // only checked where they are.
  const long double a = (long double)x0 * y1, b = (long double)y0 * x1;
  return !(a > b * (1 + 1e-12L));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const bool sort = in.ConsumeBool();
  const int nlhs = in.ConsumeIntegralInRange(0, 3);
  const int nrhs = in.ConsumeBool() ? (sort ? 1 : 2 + in.ConsumeIntegralInRange(0, 1))
                                    : in.ConsumeIntegralInRange(0, 4);
  std::vector<Arg> args;
  std::vector<const mxArray*> prhs;
  for (int i = 0; i < nrhs; ++i) {
    args.push_back(argument(in));
    prhs.push_back(args.back().array.get());
  }
  const host::Result r =
      host::call(sort ? &gateway::orvane_sort : &gateway::orvane_info, nlhs, prhs);
  FUZZ_CHECK(host::live_blocks() == 0);
  if (!r.ok) {
    FUZZ_CHECK(!r.text.empty());
    FUZZ_CHECK(r.id.compare(0, 7, "orvane:") == 0);
    return 0;
  }
  for (const host::Warning& w : r.warnings)
    FUZZ_CHECK(w.id == "orvane:extraRows");
  if (!sort) {
    FUZZ_CHECK(nrhs >= 2 && nlhs <= 1 && r.out.size() == 1);
    const V mi = host::values(r.out[0].get());
    FUZZ_CHECK(mi.size() == 1 && std::isfinite(mi[0]) && mi[0] >= 0.0);
    return 0;
  }
  // A sort: Ps is P's columns as doubles in an order that is a permutation, ratios never falling.
  FUZZ_CHECK(nrhs == 1 && nlhs <= 2 && args[0].m >= 2);
  const Arg& p = args[0];
  const mxArray* ps = r.out[0].get();
  FUZZ_CHECK((int)mxGetM(ps) == p.m && (int)mxGetN(ps) == p.n);
  if (nlhs < 2) return 0;
  const V order = host::values(r.out[1].get());
  const V sorted = host::values(ps);
  std::vector<bool> seen((std::size_t)p.n, false);
  for (int c = 0; c < p.n; ++c) {
    const int y = (int)order[(std::size_t)c] - 1;
    FUZZ_CHECK(y >= 0 && y < p.n && !seen[(std::size_t)y]);
    seen[(std::size_t)y] = true;
  }
  int last = -1; // the last output that occurs
  for (int c = 0; c < p.n; ++c) {
    const double s0 = sorted[(std::size_t)c * p.m], s1 = sorted[(std::size_t)c * p.m + 1];
    if (s0 == 0.0 && s1 == 0.0) {
      last = -2; // from here on, only outputs that never occur
      continue;
    }
    FUZZ_CHECK(last != -2);
    if (last >= 0)
      FUZZ_CHECK(
          not_after(sorted[(std::size_t)last * p.m], sorted[(std::size_t)last * p.m + 1], s0, s1));
    last = c;
  }
  return 0;
}
