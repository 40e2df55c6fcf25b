// Benchmarks of the design: orvane through the stand-in host against the straightforward design,
// and its speed-up against thread count.
// Each case reports its peak resident memory above what the process held before it; a summary
// of the ratios follows the table.
#include <benchmark/benchmark.h>

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "channels.h"
#include "design.h"
#include "host.h"
#include "machine.h"
#include "measure.h"
#include "mmatrix.h"
#include "reference.h"

namespace {

const double L = 1.0 / mm_log(2.0);
// benchmark::DoNotOptimize is given pointers only: its register-or-memory constraint on a double
// is miscompiled by GCC at -O3.

struct Size {
  int n, k;
};
std::vector<Size> sizes = {{1000, 8}, {4000, 32}, {8000, 16}, {16000, 16}};
Size scaling = {8000, 16}; // the size measured against thread count
std::vector<int> team_sizes;

using measure::PeakMemory;

// ---- Thread count of a gateway call ----------------------------------------------------------

// The gateway uses every processor it may run on: confining the calling thread to the first
// `count` processors of its set gives it `count` threads, as on a machine of that size.
struct Processors {
  cpu_set_t saved;
  explicit Processors(int count) {
    sched_getaffinity(0, sizeof saved, &saved);
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < count; ++c)
      if (CPU_ISSET(c, &saved)) {
        CPU_SET(c, &some);
        ++taken;
      }
    sched_setaffinity(0, sizeof some, &some);
  }
  ~Processors() { sched_setaffinity(0, sizeof saved, &saved); }
};

// ---- The cases ------------------------------------------------------------------------------

void BM_Reference(benchmark::State& state) {
  const int n = (int)state.range(0), k = (int)state.range(1);
  const std::vector<double> p = channels::awgn(n);
  PeakMemory peak;
  double mi = 0.0;
  for (auto _ : state) {
    const reference::Design d = reference::design<reference::StdLog>(p.data(), 2, n, k, L);
    mi = d.mi;
  }
  peak.report(state);
  state.counters["mi"] = mi;
}

void BM_Orvane(benchmark::State& state) {
  const int n = (int)state.range(0), k = (int)state.range(1), threads = (int)state.range(2);
  host::Array P = host::make_double(2, n, channels::awgn(n));
  host::Array K = host::make_double(1, 1, {(double)k});
  Processors processors(threads);
  PeakMemory peak;
  double mi = 0.0;
  for (auto _ : state) {
    host::Result r = host::call(2, {P.get(), K.get()});
    if (!r.ok) {
      state.SkipWithError(r.text.c_str());
      break;
    }
    mi = host::values(r.out[1].get())[0];
  }
  peak.report(state);
  state.counters["mi"] = mi;
}

using measure::add;

void register_cases() {
  const int all = orvane::usable_processors();
  team_sizes = measure::team_sizes(all);
  for (const Size& s : sizes) {
    add("BM_Reference", BM_Reference, {s.n, s.k});
    for (int t : {1, all})
      add("BM_Orvane", BM_Orvane, {s.n, s.k, t});
  }
  for (int t : team_sizes)
    if (t != 1 && t != all) add("BM_Orvane", BM_Orvane, {scaling.n, scaling.k, t});
}

// ---- The summary ----------------------------------------------------------------------------

// The console table as usual, then the ratios from the medians (or the single runs).
class Summary : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type == Run::RT_Aggregate && !median) continue;
      const std::string name = r.run_name.function_name + "/" + r.run_name.args;
      if (!median && seen_median_.count(name)) continue;
      if (median) seen_median_[name] = true;
      Entry& e = entries_[name];
      e.seconds = r.GetAdjustedRealTime() / 1e3; // reported in milliseconds
      auto m = r.counters.find("peak_MB");
      e.peak_mb = m == r.counters.end() ? 0.0 : (double)m->second;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    const int all = team_sizes.back();
    std::printf("\norvane against the straightforward design (std::log, n x n table, 1 thread)\n");
    std::printf("%6s %4s | %9s %9s %9s | %7s %7s | %8s %8s %6s\n", "N", "K", "ref s", "1 thr s",
                "all s", "x 1 thr", "x all", "ref MB", "orv MB", "mem");
    for (const Size& s : sizes) {
      const std::string args = "/" + std::to_string(s.n) + "/" + std::to_string(s.k);
      const Entry* ref = find("BM_Reference" + args);
      const Entry* one = find("BM_Orvane" + args + "/1");
      const Entry* many = find("BM_Orvane" + args + "/" + std::to_string(all));
      if (!ref || !one || !many) continue;
      std::printf("%6d %4d | %9.4f %9.4f %9.4f | %7.1f %7.1f | %8.1f %8.1f %6.3f\n", s.n, s.k,
                  ref->seconds, one->seconds, many->seconds, ref->seconds / one->seconds,
                  ref->seconds / many->seconds, ref->peak_mb, many->peak_mb,
                  ref->peak_mb > 0 ? many->peak_mb / ref->peak_mb : 0.0);
    }
    const std::string args = "/" + std::to_string(scaling.n) + "/" + std::to_string(scaling.k);
    std::printf("\nspeed-up against thread count, N = %d, K = %d\n", scaling.n, scaling.k);
    std::printf("%7s | %8s\n", "threads", "orvane");
    const Entry* one = find("BM_Orvane" + args + "/1");
    for (int t : team_sizes) {
      const Entry* o = find("BM_Orvane" + args + "/" + std::to_string(t));
      std::printf("%7d | %8.2f\n", t, o && one ? one->seconds / o->seconds : 0.0);
    }
  }

private:
  struct Entry {
    double seconds = 0.0, peak_mb = 0.0;
  };
  const Entry* find(const std::string& name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
  }
  std::map<std::string, Entry> entries_;
  std::map<std::string, bool> seen_median_;
};

} // namespace

int main(int argc, char** argv) {
  if (measure::take_quick(&argc, argv)) {
    sizes = {{300, 8}, {200, 32}};
    scaling = {300, 8};
  }
  register_cases();
  Summary summary;
  return measure::run(argc, argv, &summary);
}
