// One small design called straight from C++ through the call layer, as the Python module calls it
// (checked, planned, designed): the floor under the module's per-call time, which
// bench/python_bench.py measures.
#include <benchmark/benchmark.h>

#include <vector>

#include "call.h"
#include "channels.h"
#include "requests.h"

namespace {

void BM_DirectDesign(benchmark::State& state) {
  const int n = (int)state.range(0), k = (int)state.range(1);
  const std::vector<double> p =
      n == 4 ? std::vector<double>{0.4, 0.1, 0.3, 0.2, 0.2, 0.3, 0.1, 0.4} : channels::awgn(n);
  const orvane::Request request = requests::cells(p, k);
  for (auto _ : state) {
    orvane::Call call(request);
    double mi = call.run();
    benchmark::DoNotOptimize(&mi);
    benchmark::DoNotOptimize(call.cells());
  }
}
BENCHMARK(BM_DirectDesign)->Args({4, 2})->Args({64, 4});

} // namespace

BENCHMARK_MAIN();
