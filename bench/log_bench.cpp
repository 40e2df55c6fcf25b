// Benchmarks of the plug-in's logarithm against the platform's, one call at a time and in arrays.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "mmatrix.h"

namespace {

// The arguments of a cost table: ratios in (0, 2].
std::vector<double> arguments() {
  std::vector<double> x(4096);
  // The fixed seed gives all three cases the same 4096 arguments, so their times differ by the
  // logarithm and not by the data.
  std::mt19937_64 gen(11);
  std::uniform_real_distribution<double> u(0.0, 2.0);
  // The distribution covers [0, 2), so subtracting from 2 excludes 0 and a draw of 0 becomes 2.
  for (double& v : x)
    v = 2.0 - u(gen);
  return x;
}

void BM_StdLog(benchmark::State& state) {
  const std::vector<double> x = arguments();
  std::vector<double> y(x.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < x.size(); ++i)
      y[i] = std::log(x[i]);
    benchmark::DoNotOptimize(y.data());
    // Makes the stores to y count as observed in each pass; without it the compiler could treat
    // the repeated loop as dead work.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)x.size());
}
BENCHMARK(BM_StdLog);

void BM_MmLog(benchmark::State& state) {
  const std::vector<double> x = arguments();
  std::vector<double> y(x.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < x.size(); ++i)
      y[i] = mm_log(x[i]);
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)x.size());
}
BENCHMARK(BM_MmLog);

void BM_MmLogArray(benchmark::State& state) {
  const std::vector<double> x = arguments();
  std::vector<double> y(x.size());
  for (auto _ : state) {
    // One call covers the whole array, and counting x.size() items per iteration keeps its rate
    // comparable with the scalar loops.
    mm_log_array(y.data(), x.data(), x.size());
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)x.size());
}
BENCHMARK(BM_MmLogArray);

} // namespace

BENCHMARK_MAIN();
