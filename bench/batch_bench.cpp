// Many designs per call against one at a time: the designs of a polar-code construction by
// degrading (length 2^n, every channel combined with itself into its minus and plus channels,
// sorted exactly as orvane_sort sorts, quantized back to mu cells), level by level, one call each
// or one batch per level. The combined channels are made once, beforehand: what is timed is the
// designs alone. (A sort by rounded products leaves near ties out of order, and the table path
// takes those designs.)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "call.h"
#include "channels.h"
#include "machine.h"
#include "measure.h"
#include "requests.h"

namespace {

using V = std::vector<double>; // column-major 2 x n

using requests::cells;

// The channel of p grouped by the cells of a call: each cell the sum of its outputs.
V grouped(const V& p, const orvane::Call& c) {
  V w(2 * (std::size_t)c.k(), 0.0);
  for (int z = 0; z < c.k(); ++z)
    for (int y = c.cells()[z]; y < c.cells()[z + 1]; ++y) {
      w[2 * z] += p[2 * (std::size_t)y];
      w[2 * z + 1] += p[2 * (std::size_t)y + 1];
    }
  return w;
}

// W combined with itself: the minus (check) channel of n^2 outputs and the plus (variable)
// channel of 2 n^2, as examples/polar_combine.m makes them.
void combine(const V& w, V* minus, V* plus) {
  const std::size_t n = w.size() / 2;
  minus->assign(2 * n * n, 0.0);
  plus->assign(4 * n * n, 0.0);
  for (std::size_t y2 = 0; y2 < n; ++y2)
    for (std::size_t y1 = 0; y1 < n; ++y1) {
      const double a0 = w[2 * y1], a1 = w[2 * y1 + 1], b0 = w[2 * y2], b1 = w[2 * y2 + 1];
      const std::size_t y = y1 + n * y2;
      (*minus)[2 * y] = 0.5 * (a0 * b0 + a1 * b1);
      (*minus)[2 * y + 1] = 0.5 * (a1 * b0 + a0 * b1);
      (*plus)[2 * y] = 0.5 * a0 * b0;
      (*plus)[2 * y + 1] = 0.5 * a1 * b1;
      (*plus)[2 * (y + n * n)] = 0.5 * a1 * b0;
      (*plus)[2 * (y + n * n) + 1] = 0.5 * a0 * b1;
    }
}

// The sorted combined channels of every level of the construction of length 2^n with mu cells.
std::vector<std::vector<V>> construction(int n, int mu) {
  const V fine = channels::awgn(1024);
  orvane::Call start(cells(fine, mu));
  start.run();
  std::vector<V> current = {grouped(fine, start)};
  std::vector<std::vector<V>> levels;
  for (int level = 1; level <= n; ++level) {
    std::vector<V> made;
    for (const V& w : current) {
      V minus, plus;
      combine(w, &minus, &plus);
      made.push_back(channels::sorted_by_ratio(minus));
      made.push_back(channels::sorted_by_ratio(plus));
    }
    std::vector<orvane::Request> requests;
    for (const V& p : made)
      requests.push_back(cells(p, mu));
    orvane::Batch batch(requests.data(), requests.size(), 0);
    std::vector<double> mis(made.size());
    batch.run(mis.data());
    current.clear();
    for (std::size_t i = 0; i < made.size(); ++i)
      current.push_back(grouped(made[i], batch.call(i)));
    levels.push_back(std::move(made));
  }
  return levels;
}

int levels_n = 10;
std::map<int, std::vector<std::vector<V>>> made; // by mu

const std::vector<std::vector<V>>& levels(int mu) {
  auto it = made.find(mu);
  if (it == made.end()) it = made.emplace(mu, construction(levels_n, mu)).first;
  return it->second;
}

// args: mu. Every design of every level, one call each, each with its own plan.
void BM_OneAtATime(benchmark::State& state) {
  const int mu = (int)state.range(0);
  const auto& all = levels(mu);
  std::size_t designs = 0;
  for (auto _ : state) {
    designs = 0;
    for (const auto& level : all)
      for (const V& p : level) {
        orvane::Call c(cells(p, mu));
        benchmark::DoNotOptimize(c.run());
        ++designs;
      }
  }
  state.counters["designs"] = (double)designs;
}

// args: mu, threads (0: the default rule). One batch for each level.
void BM_Batch(benchmark::State& state) {
  const int mu = (int)state.range(0), threads = (int)state.range(1);
  const auto& all = levels(mu);
  int team = 1;
  for (auto _ : state)
    for (const auto& level : all) {
      std::vector<orvane::Request> requests;
      for (const V& p : level)
        requests.push_back(cells(p, mu));
      orvane::Batch batch(requests.data(), requests.size(), threads);
      std::vector<double> mis(level.size());
      batch.run(mis.data());
      team = batch.threads();
    }
  state.counters["threads"] = team;
}

// The console table as usual, then one at a time over a batch per level, for each mu.
class Summary : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) {
        seconds_[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedRealTime() / 1e3;
        auto t = r.counters.find("threads");
        if (t != r.counters.end()) threads_[r.run_name.args] = (int)t->second;
      }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nthe designs of a polar construction of length 2^%d, %d processors usable\n",
                levels_n, orvane::usable_processors());
    std::printf("%5s | %10s %10s %8s %8s\n", "mu", "1 at a time", "batch s", "ratio", "threads");
    for (const auto& one : seconds_) {
      if (one.first.rfind("BM_OneAtATime/", 0) != 0) continue;
      const std::string mu = one.first.substr(14);
      const auto batch = seconds_.find("BM_Batch/" + mu + "/0");
      if (batch == seconds_.end()) continue;
      std::printf("%5s | %10.3f %10.3f %8.2f %8d\n", mu.c_str(), one.second, batch->second,
                  one.second / batch->second, threads_[mu + "/0"]);
    }
  }

private:
  std::map<std::string, double> seconds_;
  std::map<std::string, int> threads_;
};

} // namespace

int main(int argc, char** argv) {
  std::vector<int> mus = {16, 32, 64};
  if (measure::take_quick(&argc, argv)) {
    levels_n = 3;
    mus = {8};
  }
  for (int mu : mus) {
    measure::add("BM_OneAtATime", BM_OneAtATime, {mu});
    measure::add("BM_Batch", BM_Batch, {mu, 0});
  }
  Summary summary;
  return measure::run(argc, argv, &summary);
}
