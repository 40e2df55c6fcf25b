// Benchmarks of the row sort and the label set on a million random values with repeats.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "host.h"
#include "mmatrix.h"

namespace {

// A rows x cols record of integers drawn from [0, distinct), so values repeat, with one element in
// a hundred NaN; the same values on every run.
Matrix* random_record(int rows, int cols, int distinct) {
  Matrix* m = matrix("S", rows, cols);
  std::mt19937_64 gen(20240613);
  std::uniform_int_distribution<int> value(0, distinct - 1), nan(0, 99);
  const std::size_t n = (std::size_t)rows * cols;
  for (std::size_t i = 0; i < n; ++i)
    m->data[i] = nan(gen) ? value(gen) : std::nan("");
  return m;
}

// Arguments: rows, cols, number of distinct values.
void BM_Labsort(benchmark::State& state) {
  host::CallScope call;
  Matrix* src = random_record((int)state.range(0), (int)state.range(1), (int)state.range(2));
  Matrix* dst = matrix("D", 0, 0);
  for (auto _ : state) {
    matrix_labsort(dst, src);
    benchmark::DoNotOptimize(dst->data);
  }
  state.counters["labels"] = dst->cols;
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}
BENCHMARK(BM_Labsort)
    ->Args({1000, 1000, 1000})
    ->Args({1000, 1000, 100000})
    ->Args({1, 1000000, 100000})
    ->Unit(benchmark::kMillisecond);

void BM_Sort(benchmark::State& state) {
  host::CallScope call;
  Matrix* src = random_record((int)state.range(0), (int)state.range(1), (int)state.range(2));
  Matrix* dst = matrix("D", 0, 0);
  for (auto _ : state) {
    matrix_sort(dst, src);
    benchmark::DoNotOptimize(dst->data);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}
BENCHMARK(BM_Sort)
    ->Args({1000, 1000, 1000})
    ->Args({1, 1000000, 1000})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
