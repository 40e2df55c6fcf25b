// Tests of the call layer: the table of faults, the thread policy, the conversion of the rows
// read, and the plan's storage at the team it starts.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

#include "call.h"
#include "channels.h"
#include "machine.h"

namespace {

TEST(Call, EveryFaultHasAnIdentifierAndWordsForSomeFrontEnd) {
  for (int f = 0; f <= (int)orvane::Fault::Internal; ++f) {
    const orvane::FaultText& t = orvane::fault_text((orvane::Fault)f);
    SCOPED_TRACE(f);
    ASSERT_NE(t.id, nullptr);
    EXPECT_EQ(std::strncmp(t.id, "orvane:", 7), 0);
    EXPECT_TRUE(t.matlab || t.python);
  }
  // Each front end's words, with the numbers the message names.
  try {
    orvane::fail(orvane::Fault::PRows, orvane::Words::Python, (std::size_t)3, "");
  } catch (const orvane::CallError& e) {
    EXPECT_STREQ(e.id(), "orvane:badP");
    EXPECT_STREQ(e.what(), "P must have exactly 2 rows, one for each input; it has 3.");
    EXPECT_EQ(e.kind(), orvane::FaultKind::Value);
  }
  try {
    orvane::fail(orvane::Fault::PRows, orvane::Words::Matlab, (std::size_t)3, "");
  } catch (const orvane::CallError& e) {
    EXPECT_STREQ(e.what(), "P must have 2 rows, one for each input.");
  }
}

// A path whose work repays every thread, and one too small for a second.
int every(int, int, int available) {
  return available;
}
int one(int, int, int) {
  return 1;
}
std::uint64_t no_bytes(int, int, int) {
  return 0;
}
void no_search(int*, const orvane::Channel&, int, const orvane::Control&, double) {}
const orvane::DesignPath large = {"large", no_bytes, every, no_search, nullptr, nullptr};
const orvane::DesignPath small = {"small", no_bytes, one, no_search, nullptr, nullptr};

TEST(Call, ThreadPolicy) {
  const int usable = orvane::usable_processors();
  struct Row {
    int asked;
    const char *own, *omp;
    int want; // 0: the default rule, between 1 and the usable processors
  } rows[] = {
      {0, nullptr, nullptr, 0}, {3, nullptr, nullptr, 3},    {0, "6", "5", 6},
      {0, nullptr, "5,2", 5},   {0, "zero", "6", 6},         {0, "0", nullptr, 0},
      {5, "7", "9", 5},         {0, "100000", nullptr, 256}, {INT_MAX, nullptr, nullptr, 256},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.asked) + " " + (r.own ? r.own : "-") + " " +
                 (r.omp ? r.omp : "-"));
    r.own ? setenv("ORVANE_NUM_THREADS", r.own, 1) : unsetenv("ORVANE_NUM_THREADS");
    r.omp ? setenv("OMP_NUM_THREADS", r.omp, 1) : unsetenv("OMP_NUM_THREADS");
    const int got = orvane::plan_threads(large, 1000, 10, r.asked);
    if (r.want) {
      EXPECT_EQ(got, r.want);
    } else {
      EXPECT_GE(got, 1);
      EXPECT_LE(got, usable);
    }
    // A design too small for a second thread gets one, whatever is asked.
    EXPECT_EQ(orvane::plan_threads(small, 1000, 10, r.asked), 1);
  }
  unsetenv("ORVANE_NUM_THREADS");
  unsetenv("OMP_NUM_THREADS");
}

// The default rule's share: a process bounded to fewer processors than are online takes what
// repays of them whatever runs elsewhere; one free to use them all leaves what others keep busy.
TEST(Call, FairShareRule) {
  struct Row {
    int wanted, usable, online, busy, want;
  } rows[] = {
      {3, 3, 15, 0, 3},    // taskset -c 0-2, an idle machine
      {3, 3, 15, 13, 3},   // taskset -c 0-2, the other twelve processors (and more) busy
      {2, 3, 15, 40, 2},   // bounded, the work repays two
      {3, 3, 3, 2, 1},     // a machine of three, two kept busy by others
      {15, 15, 15, 0, 15}, // the whole machine, idle
      {15, 15, 15, 4, 11}, // the whole machine, four busy
      {8, 15, 15, 4, 8},   // the work repays fewer than are idle
      {15, 15, 15, 15, 1}, // every processor busy: still one
      {15, 15, 15, 99, 1}, // more busy than there are
      {4, 4, 4, 0, 4},     // a small machine, idle
  };
  for (const Row& r : rows)
    EXPECT_EQ(orvane::fair_share(r.wanted, r.usable, r.online, r.busy), r.want)
        << r.wanted << " " << r.usable << " " << r.online << " " << r.busy;
}

// The share under an affinity mask of three processors, with every other processor kept busy:
// three threads, every time (this machine's processors, where it has four or more).
TEST(Call, TheShareOfAnAffinityMaskIsTheMask) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  std::vector<int> allowed;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &before)) allowed.push_back(c);
  if (allowed.size() < 4) GTEST_SKIP() << "fewer than 4 processors";
  unsetenv("ORVANE_NUM_THREADS");
  unsetenv("OMP_NUM_THREADS");
  std::atomic<bool> run{true};
  std::vector<std::thread> load;
  for (std::size_t i = 3; i < allowed.size() && i < 3 + 8; ++i)
    load.emplace_back([&run, cpu = allowed[i]] {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      sched_setaffinity(0, sizeof one, &one); // this thread only
      while (run.load(std::memory_order_relaxed)) {
      }
    });
  cpu_set_t three;
  CPU_ZERO(&three);
  for (int i = 0; i < 3; ++i)
    CPU_SET(allowed[(std::size_t)i], &three);
  ASSERT_EQ(sched_setaffinity(0, sizeof three, &three), 0);
  std::vector<int> got;
  for (int i = 0; i < 20; ++i)
    got.push_back(orvane::plan_threads(large, 1000, 10, 0));
  sched_setaffinity(0, sizeof before, &before);
  run = false;
  for (std::thread& t : load)
    t.join();
  EXPECT_EQ(orvane::usable_processors(), (int)allowed.size());
  EXPECT_EQ(got, std::vector<int>(20, 3));
}

// Other work is counted from a minute's average, less this process's own part: the same count
// from call to call while the system's load line stays the same.
TEST(Call, OtherWorkIsTheSameFromCallToCall) {
  auto line = [] {
    char text[256] = {0};
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
      text[std::fread(text, 1, sizeof text - 1, f)] = '\0';
      std::fclose(f);
    }
    return std::string(text).substr(0, std::string(text).find(' '));
  };
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::string first = line();
    std::vector<int> busy;
    for (int i = 0; i < 20; ++i)
      busy.push_back(orvane::busy_processors());
    if (line() != first) continue; // the kernel's average moved meanwhile (every 5 s): again
    EXPECT_EQ(busy, std::vector<int>(20, busy[0])) << "load average " << first;
    EXPECT_GE(busy[0], 0);
    return;
  }
}

// Every element type reads the rows as their double values, in place or copied, and only the
// rows read are checked: a NaN in a third row is never seen.
TEST(Call, RowsOfEveryElementType) {
  const int n = 6;
  const double row0[n] = {4, 3, 2, 1, 0, 5}, row1[n] = {1, 2, 3, 4, 5, 0};
  auto request = [](const void* data, orvane::Element type, std::ptrdiff_t rs, std::ptrdiff_t cs,
                    std::size_t rows) {
    orvane::Request r{};
    r.P = orvane::Matrix{data, type, rs, cs, 2, rows, n};
    r.k = 3;
    r.mi = true;
    r.answer = orvane::Answer::Cells;
    r.copies = 1;
    r.words = orvane::Words::Python;
    return r;
  };
  std::vector<double> column_major;
  for (int y = 0; y < n; ++y)
    column_major.insert(column_major.end(), {row0[y], row1[y], NAN});
  orvane::Call want(request(column_major.data(), orvane::Element::Float64, 8, 24, 3));
  const double mi = want.run();
  EXPECT_EQ(want.plan().bytes,
            orvane::plan(orvane::Channel{column_major.data(), 3, n}, 3, 0).bytes);

  std::vector<std::int16_t> i16; // row-major 2 x n
  std::vector<float> f32;
  std::vector<unsigned char> u8;
  for (const double* row : {row0, row1})
    for (int y = 0; y < n; ++y) {
      i16.push_back((std::int16_t)row[y]);
      f32.push_back((float)row[y]);
      u8.push_back((unsigned char)row[y]);
    }
  const orvane::Request others[] = {
      request(i16.data(), orvane::Element::Int16, 2 * n, 2, 2),
      request(f32.data(), orvane::Element::Float32, 4 * n, 4, 2),
      request(u8.data(), orvane::Element::UInt8, n, 1, 2),
  };
  for (const orvane::Request& r : others) {
    orvane::Call c(r);
    EXPECT_EQ(c.run(), mi);
    EXPECT_EQ(std::memcmp(c.cells(), want.cells(), 4 * sizeof(int)), 0);
  }
}

TEST(Call, ThePlanCountsItsStorageAtItsTeam) {
  // Three cells: the monotone path, whose work repays a team at this size.
  const std::vector<double> p = channels::awgn(200000);
  const orvane::Channel ch{p.data(), 2, 200000};
  for (int asked : {1, 2, 7}) {
    const orvane::Plan plan = orvane::plan(ch, 3, asked);
    EXPECT_EQ(plan.path, &orvane::monotone_path);
    EXPECT_EQ(plan.threads, asked);
    EXPECT_EQ(plan.bytes, orvane::monotone_path.bytes(200000, 3, asked));
  }
}

} // namespace
