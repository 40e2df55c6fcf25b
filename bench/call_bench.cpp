// One small design called straight from C++, as the Python module calls it (the path chosen, the
// cells found): the floor under the module's per-call time, which bench/python_bench.py measures.
#include <benchmark/benchmark.h>

#include <vector>

#include "channels.h"
#include "design.h"
#include "mm_log.h"

namespace {

void BM_DirectDesign(benchmark::State& state) {
  const int n = (int)state.range(0), k = (int)state.range(1);
  const std::vector<double> p =
      n == 4 ? std::vector<double>{0.4, 0.1, 0.3, 0.2, 0.2, 0.3, 0.1, 0.4} : channels::awgn(n);
  const orvane::Channel ch{p.data(), 2, n};
  const double L = 1.0 / mm_log(2.0);
  for (auto _ : state) {
    const orvane::DesignPath& path = orvane::choose_path(ch, k);
    const orvane::Control control{nullptr, orvane::default_threads(path, n, k)};
    std::vector<int> cells((std::size_t)k + 1);
    double mi = orvane::design(cells.data(), ch, k, path, control, L);
    benchmark::DoNotOptimize(&mi);
    benchmark::DoNotOptimize(cells.data());
  }
}
BENCHMARK(BM_DirectDesign)->Args({4, 2})->Args({64, 4});

} // namespace

BENCHMARK_MAIN();
