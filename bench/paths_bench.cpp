// Benchmarks of the design paths side by side: the monotone path against the table path and a
// plain SMAWK design, the large channels against thread count, a channel out of order through
// the gateway (its order test included), and the whole curve against one design of its largest
// count. Each case reports its peak resident memory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "call.h"
#include "channels.h"
#include "design.h"
#include "host.h"
#include "interrupt.h"
#include "machine.h"
#include "measure.h"
#include "mm_log.h"
#include "smawk.h"

namespace {

// Turns natural logarithms into bits (1 / ln 2). Only the plain SMAWK design takes it here.
const double L = 1.0 / mm_log(2.0);

using measure::channel;
using measure::PeakMemory;

// One design on a path: args n, k, threads, path (0 table, 1 monotone).
void BM_Path(benchmark::State& state) {
  const int n = (int)state.range(0), k = (int)state.range(1), threads = (int)state.range(2);
  // Any nonzero fourth argument picks the monotone path. The same digit ends the case's name, and
  // Summary looks cases up by it.
  const orvane::DesignPath& path = state.range(3) ? orvane::monotone_path : orvane::table_path;
  // Both paths get the channel in likelihood-ratio order, so that they are timed on identical
  // input.
  const std::vector<double> p = channel(n, true);
  // A grouping into k cells has k + 1 boundaries, both ends included: 16 cells need 17 entries.
  std::vector<int> cells((std::size_t)k + 1);
  // Constructed after the channel and the boundaries exist, so their memory belongs to the
  // baseline and peak_MB shows what the design adds.
  PeakMemory peak;
  double mi = 0.0;
  for (auto _ : state)
    mi = orvane::design(cells.data(), orvane::Channel{p.data(), 2, n}, k, path,
                        orvane::Control{nullptr, threads});
  peak.report(state);
  state.counters["mi"] = mi;
}

// The same with the host's interrupt polled, as the gateway does (the host asked about every
// millisecond, the work counted throughout): args n, k, threads, path (0 table, 1 monotone).
void BM_Polled(benchmark::State& state) {
  const int n = (int)state.range(0), k = (int)state.range(1), threads = (int)state.range(2);
  const orvane::DesignPath& path = state.range(3) ? orvane::monotone_path : orvane::table_path;
  const std::vector<double> p = channel(n, true);
  std::vector<int> cells((std::size_t)k + 1);
  // Comparing with 0 hands DoNotOptimize a bool instead of the double itself, which the note in
  // bench/design_bench.cpp says GCC miscompiles at -O3.
  for (auto _ : state)
    benchmark::DoNotOptimize(
        orvane::design(cells.data(), orvane::Channel{p.data(), 2, n}, k, path,
                       orvane::Control{orvane::host_interrupt_pending, threads}) > 0.0);
}

// The curve up to k as a call answers it (its path: the monotone one, in likelihood-ratio order;
// every count's mi from its cells): args n, k, threads, ordered (0: the table path).
void BM_Curve(benchmark::State& state) {
  const int n = (int)state.range(0), k = (int)state.range(1);
  const std::vector<double> p = channel(n, state.range(3) != 0);
  orvane::Request r{};
  // The buffer is column-major with 8-byte elements: output y has its pair at bytes 16y and 16y +
  // 8, so output 3 is at 48 and 56. The request gets a pointer into p, which therefore has to
  // outlive the loop.
  r.P = orvane::Matrix{p.data(), orvane::Element::Float64, 8, 16, 2, 2, (std::size_t)n};
  r.k = k;
  r.rows = 2;
  r.threads = (int)state.range(2);
  r.mi = true;
  r.answer = orvane::Answer::Curve;
  r.copies = 1;
  PeakMemory peak;
  double last = 0.0;
  for (auto _ : state) {
    // A new Call on each pass keeps the setup inside the measured time, as a caller asking once
    // would pay for it.
    orvane::Call call(r);
    call.run();
    // Entry i belongs to i + 1 cells, so the last one, values()[15] for k = 16, is the figure to
    // hold against the mi of BM_Path at the same k.
    last = call.values()[k - 1];
  }
  peak.report(state);
  state.counters["mi"] = last;
}

void BM_Smawk(benchmark::State& state) {
  const int n = (int)state.range(0), k = (int)state.range(1);
  const std::vector<double> p = channel(n, true);
  PeakMemory peak;
  double mi = 0.0;
  for (auto _ : state) {
    // Built anew on each pass, so the time includes the construction of its working state as well
    // as the run.
    smawk::Design d(p.data(), n, k, L);
    benchmark::DoNotOptimize(d.run(&mi).data());
  }
  peak.report(state);
  state.counters["mi"] = mi;
}

// Through the stand-in host: args n, k, threads (ORVANE_NUM_THREADS), ordered.
void BM_Gateway(benchmark::State& state) {
  const int n = (int)state.range(0), k = (int)state.range(1);
  host::Array P = host::make_double(2, n, channel(n, state.range(3) != 0));
  host::Array K = host::make_double(1, 1, {(double)k});
  // Set before the first call and removed after the loop, so that this thread count does not carry
  // over to the cases that follow.
  setenv("ORVANE_NUM_THREADS", std::to_string(state.range(2)).c_str(), 1);
  PeakMemory peak;
  for (auto _ : state) {
    host::Result r = host::call(2, {P.get(), K.get()});
    if (!r.ok) {
      // Leaves by break, not return, so that the environment variable is still removed below.
      state.SkipWithError(r.text.c_str());
      break;
    }
  }
  unsetenv("ORVANE_NUM_THREADS");
  peak.report(state);
}

struct Size {
  int n, k;
};
// Not constant, because --quick replaces them. Registration and Summary both build case names from
// these variables, so they must not change once register_cases has run.
Size small = {8000, 16}, medium = {100000, 256}, large = {1000000, 64}, narrow = {3000, 1500};
Size polar = {32768, 128};
// Filled by register_cases in ascending order with the full processor count last; Summary relies
// on back() being that count.
std::vector<int> team_sizes;
bool quick = false;

using measure::add;

void register_cases() {
  const int all = orvane::usable_processors();
  team_sizes = measure::team_sizes(all);
  // Where only one processor is usable, all is 1 and these two lines register the same name;
  // Summary then keeps whichever result is reported last.
  add("BM_Path", BM_Path, {small.n, small.k, all, 0});
  add("BM_Path", BM_Path, {small.n, small.k, 1, 0});
  add("BM_Smawk", BM_Smawk, {small.n, small.k});
  for (int path : {0, 1})
    for (int t : {1, all})
      add("BM_Polled", BM_Polled, {small.n, small.k, t, path});
  for (int t : team_sizes)
    add("BM_Path", BM_Path, {small.n, small.k, t, 1});
  add("BM_Smawk", BM_Smawk, {medium.n, medium.k})->Iterations(1);
  // The single-thread runs are the slow ones and get one iteration, larger teams get three, and
  // --quick cuts everything to one.
  for (const Size& s : {medium, large})
    for (int t : team_sizes)
      add("BM_Path", BM_Path, {s.n, s.k, t, 1})->Iterations(t == 1 ? 1 : quick ? 1 : 3);
  add("BM_Polled", BM_Polled, {large.n, large.k, all, 1})->Iterations(quick ? 1 : 3);
  // Out of order: the table path through the gateway, its order test included, against the
  // table path called directly.
  add("BM_Gateway", BM_Gateway, {small.n, small.k, all, 0});
  // The same size in order, which Summary needs as the counterpart of the out-of-order case above.
  add("BM_Gateway", BM_Gateway, {small.n, small.k, all, 1});
  // A narrow band (K near N/2): the table path's threads have little to share.
  for (int t : team_sizes)
    add("BM_Path", BM_Path, {narrow.n, narrow.k, t, 0});
  add("BM_Gateway", BM_Gateway, {narrow.n, narrow.k, all, 0});
  // The whole curve against one design of its largest count, on the same path and team.
  for (const Size& s : {small, polar, medium})
    for (int t : {1, all}) {
      // Only the medium size on one thread is cut to a single round in a full run; small and polar
      // get three even there.
      const int rounds = s.n == medium.n && t == 1 ? 1 : quick ? 1 : 3;
      add("BM_Curve", BM_Curve, {s.n, s.k, t, 1})->Iterations(rounds);
      // The small and medium designs on 1 and all threads are already registered above, so only
      // polar still needs its single design to compare with the curve.
      if (s.n != small.n && s.n != medium.n)
        add("BM_Path", BM_Path, {s.n, s.k, t, 1})->Iterations(rounds);
    }
  add("BM_Curve", BM_Curve, {large.n, large.k, all, 1})->Iterations(quick ? 1 : 3);
  add("BM_Curve", BM_Curve, {small.n, small.k, all, 0});
}

class Summary : public benchmark::ConsoleReporter {
public:
  // The base class prints the usual table first; the loop then stores what Finalize needs, since a
  // ratio can pair cases reported far apart.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // Single runs and medians share one key and a later report overwrites an earlier one, so
      // with repetitions the median replaces the single runs reported before it. Means and
      // deviations must stay out, or they would be taken for times.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      // The key is only the function name and its arguments, as in "BM_Path/8000/16/1/0". Suffixes
      // such as the iteration count are left out, so the lookups below need not know how a case
      // was registered.
      Entry& e = entries_[r.run_name.function_name + "/" + r.run_name.args];
      // measure::add registers every case in milliseconds, so 250 becomes 0.25 s. A case in
      // another unit would be scaled wrongly here.
      e.seconds = r.GetAdjustedRealTime() / 1e3;
      // BM_Polled reports no peak memory and is stored with 0.
      auto m = r.counters.find("peak_MB");
      e.peak_mb = m == r.counters.end() ? 0.0 : (double)m->second;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    const int all = team_sizes.back();
    const std::string a = std::to_string(all);
    const std::string s = "/" + std::to_string(small.n) + "/" + std::to_string(small.k);
    std::printf("\nN = %d, K = %d, AWGN in likelihood-ratio order\n", small.n, small.k);
    // The slower candidate's name goes first: 0.8 s on the table path and 0.1 s on the monotone
    // one print 8.00x.
    ratio("  monotone path, %s threads, against the table path on as many",
          "BM_Path" + s + "/" + a + "/0", "BM_Path" + s + "/" + a + "/1", a);
    ratio("  monotone path on 1 thread against a plain SMAWK with std::log%s", "BM_Smawk" + s,
          "BM_Path" + s + "/1/1", "");
    ratio("  monotone path on 1 thread against the table path on 1%s", "BM_Path" + s + "/1/0",
          "BM_Path" + s + "/1/1", "");
    for (const Size& z : {small, medium, large}) {
      const std::string args = "/" + std::to_string(z.n) + "/" + std::to_string(z.k);
      std::printf("\nmonotone path, N = %d, K = %d: threads, seconds, speed-up, peak MB\n", z.n,
                  z.k);
      // The one-thread run is the base of each speed-up, so the first row reads 1.00. If a filter
      // left it out, the column shows 0, and team sizes that were not run are skipped.
      const Entry* one = find("BM_Path" + args + "/1/1");
      for (int t : team_sizes)
        if (const Entry* e = find("BM_Path" + args + "/" + std::to_string(t) + "/1"))
          std::printf("  %3d  %8.4f  %6.2f  %8.1f\n", t, e->seconds,
                      one ? one->seconds / e->seconds : 0.0, e->peak_mb);
    }
    std::printf("\nthe host's interrupt polled against not polled (>1: slower polled)\n");
    for (const Size& z : {small, large})
      for (int path : {1, 0})
        for (const std::string& t : {std::string("1"), a}) {
          const std::string args = "/" + std::to_string(z.n) + "/" + std::to_string(z.k) + "/" + t +
                                   "/" + std::to_string(path);
          // The large size is polled only on the monotone path with all threads, so its other
          // combinations are passed over here.
          if (!find("BM_Polled" + args)) continue;
          // The polled case stands in the slow position, so 1.05x means that polling cost five per
          // cent.
          ratio("  %s", "BM_Polled" + args, "BM_Path" + args,
                (path ? "monotone path, N = " : "table path, N = ") + std::to_string(z.n) +
                    ", K = " + std::to_string(z.k) + ", threads " + t);
        }
    ratio("\nN = 100000, K = 256: the monotone path on all threads against a plain SMAWK%s",
          "BM_Smawk/" + std::to_string(medium.n) + "/" + std::to_string(medium.k),
          "BM_Path/" + std::to_string(medium.n) + "/" + std::to_string(medium.k) + "/" + a + "/1",
          "");
    ratio("\nout of order, N = 8000, K = 16: the gateway (order test, table path) against the same "
          "size in order%s",
          "BM_Gateway" + s + "/" + a + "/1", "BM_Gateway" + s + "/" + a + "/0", "");
    const std::string w = "/" + std::to_string(narrow.n) + "/" + std::to_string(narrow.k);
    std::printf("\ntable path, N = %d, K = %d: threads, seconds\n", narrow.n, narrow.k);
    for (int t : team_sizes)
      if (const Entry* e = find("BM_Path" + w + "/" + std::to_string(t) + "/0"))
        std::printf("  %3d  %8.4f\n", t, e->seconds);
    if (const Entry* e = find("BM_Gateway" + w + "/" + a + "/0"))
      std::printf("  through the gateway, its own thread plan: %.4f\n", e->seconds);
    // Direct time over gateway time: 1 means the gateway adds nothing, and 0.9 means the direct
    // call took nine tenths of its time.
    if (const Entry* e = find("BM_Gateway" + s + "/" + a + "/0"))
      if (const Entry* t = find("BM_Path" + s + "/" + a + "/0"))
        std::printf("  the gateway out of order against the table path called directly: %.3f\n",
                    t->seconds / e->seconds);
    std::printf("\nthe curve up to K against one design of K cells on the same path (<1: the "
                "curve faster)\n");
    for (const Size& z : {small, polar, medium, large})
      for (const std::string& t : {std::string("1"), a}) {
        const std::string args =
            "/" + std::to_string(z.n) + "/" + std::to_string(z.k) + "/" + t + "/1";
        // Here the curve's time is divided by the design's, the reverse of ratio(): 0.3 s against
        // 0.4 s prints 0.750x. A pair with a case that was not run prints 0.000x.
        const Entry *c = find("BM_Curve" + args), *d = find("BM_Path" + args);
        std::printf("  monotone path, N = %d, K = %d, threads %s: %.3fx\n", z.n, z.k, t.c_str(),
                    c && d ? c->seconds / d->seconds : 0.0);
      }
    const Entry *c = find("BM_Curve" + s + "/" + a + "/0"),
                *d = find("BM_Path" + s + "/" + a + "/0");
    std::printf("  table path, N = %d, K = %d, threads %s: %.3fx\n", small.n, small.k, a.c_str(),
                c && d ? c->seconds / d->seconds : 0.0);
  }

private:
  struct Entry {
    double seconds = 0.0, peak_mb = 0.0;
  };
  // Gives null for a case that was not run, for instance under a benchmark filter, so each caller
  // tests the pointer before dividing.
  const Entry* find(const std::string& name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
  }
  // Prints what, then how many times faster `fast` ran than `slow`.
  void ratio(const char* what, const std::string& slow, const std::string& fast,
             const std::string& arg) const {
    const Entry *a = find(slow), *b = find(fast);
    // The text itself is the format string, so each caller's text must hold exactly one %s, even
    // when the argument is empty, and no other conversion.
    std::printf(what, arg.c_str());
    std::printf(": %.2fx\n", a && b ? a->seconds / b->seconds : 0.0);
  }
  std::map<std::string, Entry> entries_;
};

} // namespace

int main(int argc, char** argv) {
  // Has to come before measure::run, which ends with status 1 on arguments the benchmark library
  // does not recognize, and before register_cases, which reads quick to choose iteration counts.
  quick = measure::take_quick(&argc, argv);
  if (quick) {
    small = {600, 8};
    medium = {2000, 16};
    large = {5000, 8};
    narrow = {300, 150};
    polar = {1024, 32};
  }
  register_cases();
  Summary summary;
  return measure::run(argc, argv, &summary);
}
