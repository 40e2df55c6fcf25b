// The exact sort into likelihood-ratio order against a plain std::stable_sort of the rounded
// quotients, on the channels a polar construction sorts: a mu-cell channel combined with itself.
// The counter ratio is the exact sort's time over the plain sort's, measured side by side.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "channels.h"
#include "design.h"
#include "measure.h"

namespace {

using Clock = std::chrono::steady_clock;

// The AWGN channel of 1024 outputs quantized by orvane to mu cells, combined with itself as
// examples/polar_combine.m does: the plus (variable) channel, 2 mu^2 outputs, or the minus
// (check) channel, mu^2; column-major 2 x N, in no useful order and with many exact ties.
std::vector<double> combined(int mu, bool plus) {
  const std::vector<double> fine = channels::awgn(1024, 0.8);
  std::vector<int> cells((std::size_t)mu + 1);
  orvane::design(cells.data(), orvane::Channel{fine.data(), 2, 1024}, mu, orvane::monotone_path,
                 orvane::Control{nullptr, 1});
  std::vector<double> w0((std::size_t)mu), w1((std::size_t)mu);
  for (int z = 0; z < mu; ++z)
    for (int y = cells[(std::size_t)z]; y < cells[(std::size_t)z + 1]; ++y) {
      w0[(std::size_t)z] += fine[2 * (std::size_t)y];
      w1[(std::size_t)z] += fine[2 * (std::size_t)y + 1];
    }
  std::vector<double> p;
  for (int u1 = 0; u1 < (plus ? 2 : 1); ++u1)
    for (int y2 = 0; y2 < mu; ++y2)
      for (int y1 = 0; y1 < mu; ++y1) {
        const double a0 = w0[(std::size_t)y1], a1 = w1[(std::size_t)y1];
        const double b0 = w0[(std::size_t)y2], b1 = w1[(std::size_t)y2];
        if (!plus) {
          p.push_back(0.5 * (a0 * b0 + a1 * b1));
          p.push_back(0.5 * (a1 * b0 + a0 * b1));
        } else if (u1 == 0) {
          p.push_back(0.5 * (a0 * b0));
          p.push_back(0.5 * (a1 * b1));
        } else {
          p.push_back(0.5 * (a1 * b0));
          p.push_back(0.5 * (a0 * b1));
        }
      }
  return p;
}

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Arguments: mu, plus (1) or minus (0). Each iteration sorts the channel both ways.
void BM_ExactSortAgainstStableSort(benchmark::State& state) {
  const std::vector<double> p = combined((int)state.range(0), state.range(1) != 0);
  const int n = (int)(p.size() / 2);
  std::vector<double> quotients((std::size_t)n), work;
  for (int y = 0; y < n; ++y)
    quotients[(std::size_t)y] = p[2 * (std::size_t)y] / p[2 * (std::size_t)y + 1];
  std::vector<int> order((std::size_t)n);
  double exact = 0.0, plain = 0.0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    orvane::likelihood_ratio_sort(order.data(), orvane::Channel{p.data(), 2, n});
    benchmark::DoNotOptimize(order.data());
    const Clock::time_point t1 = Clock::now();
    work = quotients;
    std::stable_sort(work.begin(), work.end());
    benchmark::DoNotOptimize(work.data());
    const Clock::time_point t2 = Clock::now();
    exact += seconds(t1 - t0);
    plain += seconds(t2 - t1);
    state.SetIterationTime(seconds(t1 - t0));
  }
  const double runs = (double)state.iterations();
  state.counters["N"] = n;
  state.counters["exact_us"] = 1e6 * exact / runs;
  state.counters["stable_sort_us"] = 1e6 * plain / runs;
  state.counters["ratio"] = exact / plain;
}

// Arguments: N. A random channel, its ties rare: the sort's cost where no run needs settling.
void BM_ExactSortRandom(benchmark::State& state) {
  const int n = (int)state.range(0);
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const std::vector<double> p = channels::random(rng, u, n, false);
  std::vector<int> order((std::size_t)n);
  for (auto _ : state) {
    orvane::likelihood_ratio_sort(order.data(), orvane::Channel{p.data(), 2, n});
    benchmark::DoNotOptimize(order.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

int main(int argc, char** argv) {
  const bool quick = measure::take_quick(&argc, argv);
  const int mu = quick ? 16 : 128;
  for (int plus : {1, 0})
    benchmark::RegisterBenchmark(plus ? "ExactSort/polar_plus" : "ExactSort/polar_minus",
                                 BM_ExactSortAgainstStableSort)
        ->Args({mu, plus})
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("ExactSort/random", BM_ExactSortRandom)
      ->Arg(quick ? 1000 : 1000000)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
