// Benchmarks of orvane as one of many processes on a machine (a parfor pool, a batch of jobs):
// the aggregate throughput of one process per processor with the default thread count against
// the same processes pinned to one processor each, and the processor time of a design on every
// thread against one thread, beside what the machine itself does to processors busy at once.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "channels.h"
#include "design.h"
#include "host.h"
#include "machine.h"
#include "measure.h"

namespace {

int n = 8000, k = 16;
double seconds = 3.0; // each process designs for this long

// Designs in a loop for `seconds`, through the stand-in host; returns how many were done.
long designs(bool ordered) {
  host::Array P = host::make_double(2, n, measure::channel(n, ordered));
  host::Array K = host::make_double(1, 1, {(double)k});
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  long count = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (!host::call(1, {P.get(), K.get()}).ok) return -1;
    ++count;
  }
  return count;
}

// args: ordered, pinned. One process per processor at once; the designs of all of them per
// second.
void BM_Pool(benchmark::State& state) {
  const bool ordered = state.range(0) != 0, pinned = state.range(1) != 0;
  cpu_set_t all;
  sched_getaffinity(0, sizeof all, &all);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &all)) cpus.push_back(c);
  double rate = 0.0;
  for (auto _ : state) {
    std::vector<int> pipes;
    std::vector<pid_t> children;
    for (int cpu : cpus) {
      int fd[2];
      if (pipe(fd) != 0) break;
      const pid_t pid = fork();
      if (pid == 0) {
        close(fd[0]);
        if (pinned) {
          cpu_set_t one;
          CPU_ZERO(&one);
          CPU_SET(cpu, &one);
          sched_setaffinity(0, sizeof one, &one);
        }
        const long count = designs(ordered);
        (void)!write(fd[1], &count, sizeof count);
        _exit(0);
      }
      close(fd[1]);
      pipes.push_back(fd[0]);
      children.push_back(pid);
    }
    long total = 0;
    for (std::size_t i = 0; i < pipes.size(); ++i) {
      long count = 0;
      if (read(pipes[i], &count, sizeof count) == (ssize_t)sizeof count && count > 0)
        total += count;
      close(pipes[i]);
      waitpid(children[i], nullptr, 0);
    }
    rate = (double)total / seconds;
  }
  state.counters["designs_per_s"] = rate;
  state.counters["processes"] = (double)cpus.size();
}

double cpu_seconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return (double)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * (double)(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The threads the gateway's plan starts for this design when every processor may be used.
int plan(bool ordered, int all) {
  const orvane::DesignPath& path = ordered ? orvane::monotone_path : orvane::table_path;
  return path.threads(n, k, all);
}

// args: ordered. The processor time of the whole process per design through the stand-in host,
// with ORVANE_NUM_THREADS at every processor and at 1: runs of a few designs of each in turn, so
// both see the same machine however busy it is, and each run its own caches.
void BM_Cpu(benchmark::State& state) {
  const bool ordered = state.range(0) != 0;
  host::Array P = host::make_double(2, n, measure::channel(n, ordered));
  host::Array K = host::make_double(1, 1, {(double)k});
  const std::string all = std::to_string(orvane::usable_processors());
  const int kRun = 4;
  double spent[2] = {0.0, 0.0}; // every processor, one
  long count = 0;
  for (auto _ : state) {
    for (int one : {0, 1}) {
      setenv("ORVANE_NUM_THREADS", one ? "1" : all.c_str(), 1);
      const double before = cpu_seconds();
      for (int i = 0; i < kRun; ++i)
        if (!host::call(1, {P.get(), K.get()}).ok) state.SkipWithError("design failed");
      spent[one] += cpu_seconds() - before;
    }
    count += kRun;
  }
  unsetenv("ORVANE_NUM_THREADS");
  state.counters["cpu_all_ms"] = 1e3 * spent[0] / (double)(count ? count : 1);
  state.counters["cpu_one_ms"] = 1e3 * spent[1] / (double)(count ? count : 1);
  state.counters["threads"] = plan(ordered, orvane::usable_processors());
}

// args: ordered. What the machine itself does to processor time: as many one-thread designs at
// once, on threads of their own, as the plan above starts, against one design alone, in turn.
// Where busy processors slow one another (a shared host, one power budget), a team pays that too.
void BM_Machine(benchmark::State& state) {
  const bool ordered = state.range(0) != 0;
  const orvane::DesignPath& path = ordered ? orvane::monotone_path : orvane::table_path;
  const int t = plan(ordered, orvane::usable_processors());
  const std::vector<double> p = measure::channel(n, ordered);
  auto one_design = [&] {
    std::vector<int> cells((std::size_t)k + 1);
    orvane::design(cells.data(), orvane::Channel{p.data(), 2, n}, k, path,
                   orvane::Control{nullptr, 1});
  };
  double alone = 0.0, together = 0.0;
  for (auto _ : state) {
    double before = cpu_seconds();
    one_design();
    alone += cpu_seconds() - before;
    before = cpu_seconds();
    std::vector<std::thread> threads;
    for (int i = 0; i < t; ++i)
      threads.emplace_back(one_design);
    for (std::thread& th : threads)
      th.join();
    together += (cpu_seconds() - before) / t;
  }
  state.counters["factor"] = alone > 0 ? together / alone : 0.0;
}

struct Totals {
  double pool[2][2] = {}, cpu_all[2] = {}, cpu_one[2] = {}, threads[2] = {}, machine[2] = {};
};
Totals totals;

class Summary : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const std::string& f = r.run_name.function_name;
      int a = 0, b = 0;
      const int got = std::sscanf(r.run_name.args.c_str(), "%d/%d", &a, &b);
      if (f == "BM_Pool" && got == 2) totals.pool[a][b] = r.counters.at("designs_per_s");
      if (f == "BM_Cpu" && got >= 1) {
        totals.cpu_all[a] = r.counters.at("cpu_all_ms");
        totals.cpu_one[a] = r.counters.at("cpu_one_ms");
        totals.threads[a] = r.counters.at("threads");
      }
      if (f == "BM_Machine" && got >= 1) totals.machine[a] = r.counters.at("factor");
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (int ordered : {1, 0}) {
      const char* what = ordered ? "in likelihood-ratio order" : "out of order (table path)";
      std::printf("\nN = %d, K = %d, %s:\n", n, k, what);
      const double def = totals.pool[ordered][0], pin = totals.pool[ordered][1];
      std::printf("  pool, default threads: %.1f designs/s; pinned, one processor each: %.1f "
                  "designs/s; ratio %.2f\n",
                  def, pin, pin > 0 ? def / pin : 0.0);
      const double one = totals.cpu_one[ordered], all = totals.cpu_all[ordered];
      const double ratio = one > 0 ? all / one : 0.0, machine = totals.machine[ordered];
      std::printf("  processor time of a design on every thread against one: %.2f ms / %.2f ms "
                  "= %.2f, on the %.0f threads its plan starts\n",
                  all, one, ratio, totals.threads[ordered]);
      std::printf("  as many one-thread designs at once take %.2f times the processor time of one "
                  "alone; the ratio over that: %.2f\n",
                  machine, machine > 0 ? ratio / machine : 0.0);
    }
  }
};

} // namespace

int main(int argc, char** argv) {
  if (measure::take_quick(&argc, argv)) {
    n = 600;
    k = 8;
    seconds = 0.2;
  }
  for (int ordered : {1, 0}) {
    for (int pinned : {0, 1})
      benchmark::RegisterBenchmark("BM_Pool", BM_Pool)
          ->Args({ordered, pinned})
          ->Iterations(1)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Cpu", BM_Cpu)
        ->Arg(ordered)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Machine", BM_Machine)
        ->Arg(ordered)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  Summary summary;
  return measure::run(argc, argv, &summary);
}
