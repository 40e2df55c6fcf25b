// What the benchmarks share: a case's peak resident memory, their channels, the --quick flag.
#ifndef ORVANE_BENCH_MEASURE_H
#define ORVANE_BENCH_MEASURE_H

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "channels.h"

namespace measure {

// A figure of this process in kB from the kernel's status file (VmRSS resident, VmHWM peak).
inline long status_kb(const char* field) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long kb = 0;
  const std::size_t len = std::strlen(field);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, field, len) == 0) kb = std::atol(line + len);
  std::fclose(f);
  return kb;
}

// The peak resident memory of a case above what the process held before it, as the counter
// peak_MB.
struct PeakMemory {
  long before_kb;
  PeakMemory() {
    malloc_trim(0); // what earlier cases freed goes back to the system, so it is counted again
    // Resets the process's peak resident set to what it holds now (Linux 4.0 and later).
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", f);
      std::fclose(f);
    }
    before_kb = status_kb("VmRSS:");
  }
  void report(benchmark::State& state) const {
    state.counters["peak_MB"] = (double)(status_kb("VmHWM:") - before_kb) / 1024.0;
  }
};

// The AWGN channel of n outputs (sigma 0.8), in likelihood-ratio order or with every fourth pair
// of outputs swapped, which puts it out of order.
inline std::vector<double> channel(int n, bool ordered) {
  std::vector<double> p = channels::awgn(n, 0.8);
  if (!ordered)
    for (int y = 0; y + 1 < n; y += 4) {
      std::swap(p[2 * y], p[2 * y + 2]);
      std::swap(p[2 * y + 1], p[2 * y + 3]);
    }
  return p;
}

// Registers a case timed by the wall clock (the threads' work is what is timed), in milliseconds.
inline benchmark::internal::Benchmark* add(const char* name, void (*fn)(benchmark::State&),
                                           std::vector<int64_t> args) {
  return benchmark::RegisterBenchmark(name, fn)->Args(args)->UseRealTime()->Unit(
      benchmark::kMillisecond);
}

// The team sizes a speed-up is measured at: 1, 2, 4 and 8 below all, then all.
inline std::vector<int> team_sizes(int all) {
  std::vector<int> sizes;
  for (int t : {1, 2, 4, 8})
    if (t < all) sizes.push_back(t);
  sizes.push_back(all);
  return sizes;
}

// Runs the registered cases with this reporter (the console table and a summary of its own):
// the end of a benchmark's main.
inline int run(int argc, char** argv, benchmark::BenchmarkReporter* reporter) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(reporter);
  benchmark::Shutdown();
  return 0;
}

// Takes --quick out of the arguments; true when it was there (the same cases on small inputs,
// each run once, as the tests do).
inline bool take_quick(int* argc, char** argv) {
  for (int i = 1; i < *argc; ++i)
    if (std::strcmp(argv[i], "--quick") == 0) {
      for (int j = i; j < *argc; ++j)
        argv[j] = argv[j + 1];
      --*argc;
      return true;
    }
  return false;
}

} // namespace measure

#endif
