// Benchmarks of the penalty path on one thread, side by side with the monotone path on one thread
// and a greedy adjacent merge (greedy.h): BI-AWGN fine bins in likelihood-ratio order, and the
// plus channel of a polar construction (a mu-cell channel combined with itself, sorted, full of
// equal ratios), at the sizes the paths are chosen between. Each case reports its peak resident
// memory; the summary gives the times side by side, the greedy merge's loss beyond the optimum's,
// and the crossover of the two layered-path rivals that choose_path's cost model rests on.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "call.h"
#include "channels.h"
#include "design.h"
#include "greedy.h"
#include "measure.h"
#include "parts.h"

namespace {

using measure::PeakMemory;

enum Kind { kAwgn = 0, kPolar = 1 };
enum Method { kPenalty = 0, kMonotone = 1, kGreedy = 2 };

// The plus channel of a polar construction for K = mu: the BI-AWGN fine bins designed into mu
// cells, that mu-output channel combined with itself, 2 mu^2 outputs sorted by ratio.
std::vector<double> polar_channel(int n) {
  const int mu = (int)std::lround(std::sqrt(n / 2.0));
  const std::vector<double> fine = channels::awgn(64 * mu, 0.8);
  std::vector<int> cells((std::size_t)mu + 1);
  orvane::design(cells.data(), orvane::Channel{fine.data(), 2, 64 * mu}, mu, orvane::monotone_path,
                 orvane::Control{nullptr, 1});
  return channels::sorted_by_ratio(channels::polar_plus(channels::grouped(fine, cells)));
}

// The channels, each made once.
const std::vector<double>& channel(Kind kind, int n) {
  static std::map<std::pair<int, int>, std::vector<double>> made;
  auto it = made.find({kind, n});
  if (it == made.end())
    it = made.emplace(std::make_pair((int)kind, n),
                      kind == kAwgn ? channels::awgn(n, 0.8) : polar_channel(n))
             .first;
  return it->second;
}

// One design: args n, k, kind, method, all on one thread.
void BM_Design(benchmark::State& state) {
  const int n = (int)state.range(0), k = (int)state.range(1);
  const Kind kind = (Kind)state.range(2);
  const Method method = (Method)state.range(3);
  const std::vector<double>& p = channel(kind, n);
  const orvane::Channel ch{p.data(), 2, n};
  std::vector<int> cells((std::size_t)k + 1);
  PeakMemory peak;
  double mi = 0.0;
  for (auto _ : state) {
    if (method == kGreedy) {
      cells = greedy::design(p.data(), n, k);
      mi = orvane::cells_mi(ch, cells.data(), k);
    } else {
      mi = orvane::design(cells.data(), ch, k,
                          method == kPenalty ? orvane::penalty_path : orvane::monotone_path,
                          orvane::Control{nullptr, 1});
    }
  }
  peak.report(state);
  state.counters["mi"] = mi;
  state.counters["identity_mi"] = orvane::identity_mi(ch);
  if (method == kPenalty) {
    orvane::PenaltyReport r;
    orvane::penalty_search(cells.data(), ch, k, orvane::Control{nullptr, 1}, 1e-15,
                           orvane::penalty_budget, &r);
    state.counters["probes"] = r.probes;
    state.counters["coarse_probes"] = r.coarse_probes;
    state.counters["costs_per_output"] = (double)r.costs / n;
    state.counters["runs"] = r.runs;
  }
}

struct Size {
  int n, k;
  Kind kind;
};
// The sizes of the table, the polar sizes N = 2 mu^2, K = mu, and the ADC sizes.
std::vector<Size> table, polar, adc, crossover;
bool quick = false;

void register_cases() {
  if (quick) {
    table = {{4096, 32, kAwgn}};
    polar = {{512, 16, kPolar}, {512, 16, kAwgn}};
    adc = {{3000, 4, kAwgn}, {3000, 64, kAwgn}};
    crossover = {{2000, 2, kAwgn}, {2000, 4, kAwgn}};
  } else {
    table = {{32768, 128, kAwgn},
             {100000, 256, kAwgn},
             {1000000, 64, kAwgn},
             {1000000, 256, kAwgn},
             {1000000, 1024, kAwgn}};
    for (int mu = 16; mu <= 256; mu *= 2) {
      polar.push_back({2 * mu * mu, mu, kPolar});
      polar.push_back({2 * mu * mu, mu, kAwgn});
    }
    for (int n : {10000, 100000, 1000000})
      for (int k = 4; k <= 1024; k *= 4)
        adc.push_back({n, k, kAwgn});
    for (int n : {1000, 10000, 100000, 1000000})
      for (int k : {2, 3, 4, 5, 6, 8, 12, 16})
        crossover.push_back({n, k, kAwgn});
  }
  auto add = [](const Size& s, Method m) {
    auto* b = measure::add("BM_Design", BM_Design, {s.n, s.k, s.kind, m});
    // The monotone path takes seconds to a minute at the largest sizes: once is enough.
    if (m == kMonotone && (double)s.n * s.k > 2e7) b->Iterations(1);
  };
  for (const std::vector<Size>* set : {&table, &polar, &adc})
    for (const Size& s : *set)
      for (Method m : {kPenalty, kMonotone, kGreedy})
        if (m != kMonotone || set != &adc || (double)s.n * s.k <= 1.1e8) add(s, m);
  for (const Size& s : crossover)
    for (Method m : {kPenalty, kMonotone})
      add(s, m);
}

class Summary : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      Entry& e = entries_[r.run_name.args];
      e.seconds = r.GetAdjustedRealTime() / 1e3;
      for (const auto& c : r.counters)
        e.counters[c.first] = c.second;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nOne thread each: seconds, and the penalty path's speed-up over the others\n");
    std::printf("%-8s %8s %5s  %9s %9s %9s  %7s %7s  %6s %6s  %7s %8s\n", "channel", "N", "K",
                "penalty", "monotone", "greedy", "x mono", "x greedy", "probes", "coarse",
                "peak MB", "greedy +%");
    for (const std::vector<Size>* set : {&table, &polar, &adc}) {
      for (const Size& s : *set)
        row(s);
      std::printf("\n");
    }
    std::printf("Where the layered path still wins: N, K, penalty, monotone (seconds), ratio\n");
    for (const Size& s : crossover) {
      const Entry *p = find(s, kPenalty), *m = find(s, kMonotone);
      if (p && m)
        std::printf("  %8d %3d  %9.6f %9.6f  %5.2f\n", s.n, s.k, p->seconds, m->seconds,
                    m->seconds / p->seconds);
    }
  }

private:
  struct Entry {
    double seconds = 0.0;
    std::map<std::string, double> counters;
    double get(const char* name) const {
      auto it = counters.find(name);
      return it == counters.end() ? 0.0 : it->second;
    }
  };
  const Entry* find(const Size& s, Method m) const {
    auto it = entries_.find(std::to_string(s.n) + "/" + std::to_string(s.k) + "/" +
                            std::to_string(s.kind) + "/" + std::to_string(m));
    return it == entries_.end() ? nullptr : &it->second;
  }
  void row(const Size& s) const {
    const Entry *p = find(s, kPenalty), *m = find(s, kMonotone), *g = find(s, kGreedy);
    if (!p) return;
    auto secs = [](const Entry* e) { return e ? e->seconds : NAN; };
    // How much more information the greedy merge loses than the optimum, of I(X;Y) - I*(K).
    double extra = NAN;
    if (g) {
      const double all = p->get("identity_mi");
      extra = 100.0 * ((all - g->get("mi")) / (all - p->get("mi")) - 1.0);
    }
    std::printf("%-8s %8d %5d  %9.5f %9.5f %9.5f  %7.1f %7.2f  %6.0f %6.0f  %7.1f %8.1f\n",
                s.kind == kAwgn ? "awgn" : "polar+", s.n, s.k, p->seconds, secs(m), secs(g),
                secs(m) / p->seconds, secs(g) / p->seconds, p->get("probes"),
                p->get("coarse_probes"), p->get("peak_MB"), extra);
    if (m && std::fabs(m->get("mi") - p->get("mi")) > 1e-12 * m->get("mi"))
      std::printf("    (mi differs from the monotone path's: %.17g against %.17g)\n", p->get("mi"),
                  m->get("mi"));
  }
  std::map<std::string, Entry> entries_;
};

} // namespace

int main(int argc, char** argv) {
  quick = measure::take_quick(&argc, argv);
  register_cases();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Summary summary;
  benchmark::RunSpecifiedBenchmarks(&summary);
  benchmark::Shutdown();
  return 0;
}
