// Fuzzing mexFunction through the stand-in host: any argument count, class, shape and value, any
// requested result count. Every call answers a valid quantizer or ends in the error service.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "call.h"
#include "design.h"
#include "fuzz.h"
#include "host.h"
#include "oracles.h"

namespace {

using V = std::vector<double>;
const double L = 1.0 / std::log(2.0);

// One argument as built, so that the checks know what was passed.
struct Arg {
  host::Array array;
  bool real_double = false;
  int m = 0, n = 0;
  V values;
};

Arg argument(FuzzedDataProvider& in) {
  Arg a;
  const int kind = in.ConsumeIntegralInRange(0, 18);
  a.m = in.ConsumeIntegralInRange(0, 4);
  // Mostly small channels; now and then one wide enough to need real tables.
  a.n = in.ConsumeBool() ? in.ConsumeIntegralInRange(0, 12) : in.ConsumeIntegralInRange(0, 300);
  if (kind >= 5) {
    a.array = host::make_class((host::Class)(kind - 4), a.m, a.n); // Single .. Function
    return a;
  }
  for (int i = 0; i < a.m * a.n; ++i)
    a.values.push_back(fuzz::value(in));
  if (kind == 3) {
    a.array = host::make_complex(a.m, a.n, a.values);
  } else if (kind == 4) {
    a.array = host::make_sparse(a.m, a.n, a.values);
  } else {
    a.array = host::make_double(a.m, a.n, a.values);
    a.real_double = true;
  }
  return a;
}

// The information of a grouping as the search adds it up.
double grouping_mi(const Arg& p, const std::vector<int>& astar) {
  const orvane::Channel ch{p.values.data(), (std::size_t)p.m, p.n};
  return oracle::searched_information(ch, astar);
}

// The cell boundaries of a valid K x N quantizer: each column holds one 1, each row a nonempty
// run, the runs in order.
std::vector<int> boundaries(const mxArray* q, int n) {
  const int k = (int)mxGetM(q);
  FUZZ_CHECK((int)mxGetN(q) == n);
  const V v = host::values(q);
  std::vector<int> astar{0};
  int cell = 0;
  for (int y = 0; y < n; ++y) {
    int ones = 0, row = -1;
    for (int z = 0; z < k; ++z) {
      const double e = v[(std::size_t)y * k + z];
      FUZZ_CHECK(e == 0.0 || e == 1.0);
      if (e == 1.0) ++ones, row = z;
    }
    FUZZ_CHECK(ones == 1);
    FUZZ_CHECK(row == cell || row == cell + 1);
    if (row == cell + 1) astar.push_back(y), cell = row;
  }
  FUZZ_CHECK(cell == k - 1);
  astar.push_back(n);
  return astar;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int nlhs = in.ConsumeIntegralInRange(0, 3);
  const int nrhs = in.ConsumeBool() ? 2 : in.ConsumeIntegralInRange(0, 4);
  std::vector<Arg> args;
  std::vector<const mxArray*> prhs;
  for (int i = 0; i < nrhs; ++i) {
    args.push_back(argument(in));
    prhs.push_back(args.back().array.get());
  }

  const host::Result r = host::call(nlhs, prhs);
  FUZZ_CHECK(host::live_blocks() == 0);
  if (!r.ok) {
    FUZZ_CHECK(!r.text.empty());
    FUZZ_CHECK(r.id.empty() || r.id.compare(0, 7, "orvane:") == 0);
    // A plain, well-formed design always answers.
    if (nrhs == 2 && nlhs >= 1 && nlhs <= 2 && args[0].real_double && args[0].m == 2 &&
        args[0].n >= 1 && args[1].real_double && args[1].m * args[1].n == 1) {
      bool plain = args[1].values[0] >= 1 && args[1].values[0] <= 64 &&
                   args[1].values[0] == std::floor(args[1].values[0]);
      for (double v : args[0].values)
        plain = plain && v >= 0.0 && v <= 1.0;
      if (plain) std::fprintf(stderr, "refused: [%s] %s\n", r.id.c_str(), r.text.c_str());
      FUZZ_CHECK(!plain);
    }
    return 0;
  }

  // An answer: exactly the slots asked for, a quantizer of P's outputs, mi as the search adds it.
  FUZZ_CHECK(nrhs == 2 && nlhs <= 2 && args[0].real_double && args[1].real_double);
  FUZZ_CHECK(r.out.size() == (std::size_t)(nlhs > 1 ? nlhs : 1));
  const Arg& p = args[0];
  const mxArray* q = r.out[0].get();
  FUZZ_CHECK(q != nullptr && mxIsDouble(q) && !mxIsComplex(q));
  if (p.n == 0) FUZZ_CHECK(mxGetM(q) == 0 && mxGetN(q) == 0);
  const std::vector<int> astar = p.n == 0 ? std::vector<int>{0} : boundaries(q, p.n);
  const int k = (int)astar.size() - 1;
  if (nlhs == 2) {
    const mxArray* mi = r.out[1].get();
    FUZZ_CHECK(mi != nullptr && mxGetM(mi) == 1 && mxGetN(mi) == 1);
    const double got = host::values(mi)[0];
    FUZZ_CHECK(std::isfinite(got));
    FUZZ_CHECK(p.m >= 2);
    FUZZ_CHECK(got == grouping_mi(p, astar));
    // Small channels: no split is better; to the last bit where the table path ran on P itself,
    // else (another path, or P designed scaled) within the promise: 1e-12 of the best, or, where
    // the information lies below the rounding of the channel's weight W (entries hundreds of
    // orders of magnitude apart), within 1e-15 K W of it.
    if (k < p.n && p.n <= 12) {
      const double best =
          oracle::best_split(p.n, k, [&p](const std::vector<int>& a) { return grouping_mi(p, a); });
      const orvane::Channel ch{p.values.data(), (std::size_t)p.m, p.n};
      double weight = 0.0;
      for (int y = 0; y < p.n; ++y)
        weight += p.values[(std::size_t)y * p.m] + p.values[(std::size_t)y * p.m + 1];
      if (&orvane::choose_path(ch, k) == &orvane::table_path && orvane::design_scale(ch) == 0)
        FUZZ_CHECK(got == best);
      else
        FUZZ_CHECK(std::fabs(got - best) <= 1e-12 * std::fabs(best) + 1e-15 * k * weight);
    }
  }
  return 0;
}
