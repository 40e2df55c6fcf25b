// Tests of what the machine offers a call: the parsers of the system's texts, and the readers on
// this machine.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "machine.h"
#include "texts.h"

namespace {

// Feeds fixed texts to each parser through tables of input and expected result, then calls the
// readers that consult the running system. The parsers take their text as an argument, so those
// rows hold on any machine, while the last test can assert little more than bounds. Unusable input
// has a set answer for each kind of text: 0 for thread counts, start ticks, quotas and status
// fields, -1 for load and uptime, UINT64_MAX for cgroup memory, a null path for a cgroup search.
TEST(Machine, ThreadCountSettings) {
  // The first item of a comma list decides, with blanks allowed around it: "3 ,1" gives 3. A sign,
  // a fraction or a stray letter voids the item, and a value past INT_MAX gives 0 instead of being
  // clamped.
  struct Row {
    const char* text;
    int want;
  } rows[] = {
      {nullptr, 0},
      {"", 0},
      {"4", 4},
      {" 8 ", 8},
      {"4,2", 4},
      {"3 ,1", 3},
      {"1", 1},
      {"0", 0},
      {"-1", 0},
      {"+2", 0},
      {"2.5", 0},
      {"4x", 0},
      {"x4", 0},
      {",4", 0},
      {"2147483647", 2147483647},
      {"2147483648", 0},
      {"99999999999999999999999", 0},
      {"16\n", 16},
  };
  for (const Row& r : rows)
    EXPECT_EQ(orvane::parse_thread_count(r.text), r.want) << (r.text ? r.text : "(null)");
}

TEST(Machine, LoadUptimeAndStartTexts) {
  struct Row {
    const char* text;
    double want;
  } loads[] = {
      {"0.50 0.40 0.30 3/456 789\n", 0.5},
      {"1.00 1.00 1.00 15/2000 1", 1.0},
      {"0.00 0.00 0.00 0/10 5", 0.0},
      {"12.75 3.00 1.00 2/10 5", 12.75},
      {"7 1 1 1/1 1", 7.0},
      {"garbage", -1.0},
      {"", -1.0},
      {nullptr, -1.0},
      {"0.1x 0.1 0.1 3/3 1", -1.0},
      {"0.1 0.1 0.1 99999999999/3 1", 0.1},
  };
  // Compared exactly: 0.1 has no exact binary form, so the parser must round it to the same double
  // as the literal.
  for (const Row& r : loads)
    EXPECT_EQ(orvane::parse_load_average(r.text), r.want) << (r.text ? r.text : "(null)");
  const Row uptimes[] = {
      {"12345.67 54321.00\n", 12345.67}, {"5 5", 5.0}, {"-3 1", -1.0}, {nullptr, -1.0}};
  for (const Row& r : uptimes)
    EXPECT_NEAR(orvane::parse_uptime(r.text), r.want, 1e-9) << (r.text ? r.text : "(null)");

  // Field 22 of /proc/<pid>/stat, after a command that may hold blanks and parentheses.
  struct Start {
    // Counting starts after the last closing parenthesis, where the state letter is field 3 and
    // the start time the 20th word. Counting from the first one in "(a (b) c)" would land a word
    // early, on the 0 before 99.
    const char* text;
    std::uint64_t want;
  } starts[] = {
      {"4242 (octave-cli) S 1 4242 4242 0 -1 4194560 900 0 0 0 12 3 0 0 20 0 4 0 123456 9 9\n",
       123456},
      {"7 (a (b) c) R 1 7 7 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 99 1 1", 99},
      {"7 (x) R 1 7 7 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0", 0}, // cut short
      {"7 (x) R 1 7 7 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 9x 1", 0},
      {"no parenthesis", 0},
      {nullptr, 0},
  };
  for (const Start& r : starts)
    EXPECT_EQ(orvane::parse_start_ticks(r.text), r.want) << (r.text ? r.text : "(null)");

  // MemAvailable, in the form of every /proc/meminfo field.
  const char* meminfo = "MemTotal:       65843896 kB\nMemFree:         1204632 kB\n"
                        "MemAvailable:   40214412 kB\nBuffers:          233948 kB\n";
  // The cast comes before the product, which is about 41e9 and would overflow an int.
  EXPECT_EQ(orvane::parse_status_bytes(meminfo, "MemAvailable"), std::uint64_t(40214412) * 1024);
  EXPECT_EQ(orvane::parse_status_bytes("MemTotal: 100 kB\n", "MemAvailable"), 0u); // old kernels
}

TEST(Machine, CpuQuotas) {
  // Quota over period is rounded up and is at least 1: 150000 / 100000 = 1.5 gives 2, and a quota
  // of 0 still gives 1. A result of 0 means no usable limit.
  struct Row {
    const char* text;
    int want;
  } v2[] = {
      {"max 100000\n", 0},
      {"200000 100000\n", 2},
      {"150000 100000", 2},
      {"100000 100000", 1},
      {"50000 100000", 1},
      {"1 100000", 1},
      {"0 100000", 1},
      {"100000 0", 0},
      {"", 0},
      {"200000", 0},
      {"a b", 0},
      {"200000 100000 x", 0},
      {"1500000 100000", 15},
  };
  for (const Row& r : v2)
    EXPECT_EQ(orvane::parse_cpu_max(r.text), r.want) << r.text;
  // Here quota and period are separate texts and -1 stands for no quota; the rounding is the same,
  // 2.5 to 3.
  struct Row1 {
    const char *quota, *period;
    int want;
  } v1[] = {
      {"-1\n", "100000\n", 0}, {"250000\n", "100000\n", 3}, {"100000", "100000", 1},
      {"20000", "100000", 1},  {"x", "100000", 0},          {"100000", "0", 0},
  };
  for (const Row1& r : v1)
    EXPECT_EQ(orvane::parse_cfs_quota(r.quota, r.period), r.want) << r.quota;
}

TEST(Machine, CgroupAndStatusTexts) {
  EXPECT_EQ(orvane::parse_cgroup_bytes("max\n"), UINT64_MAX);
  EXPECT_EQ(orvane::parse_cgroup_bytes("4294967296\n"), 4294967296u);
  // This is 2^63 - 4096, above the signed range's half but returned as read, not turned into
  // UINT64_MAX.
  EXPECT_EQ(orvane::parse_cgroup_bytes("9223372036854771712"), 9223372036854771712u);
  EXPECT_EQ(orvane::parse_cgroup_bytes(""), UINT64_MAX);
  EXPECT_EQ(orvane::parse_cgroup_bytes("12 kB"), UINT64_MAX);

  const char* status = "Name:\toctave\nVmPeak:\t  900 kB\nVmSize:\t  812345 kB\nVmData:\t 2048 kB\n"
                       "Threads:\t3\n";
  EXPECT_EQ(orvane::parse_status_bytes(status, "VmSize"), 812345u * 1024);
  EXPECT_EQ(orvane::parse_status_bytes(status, "VmData"), 2048u * 1024);
  // This field has no kB unit, so its value is not multiplied by 1024.
  EXPECT_EQ(orvane::parse_status_bytes(status, "Threads"), 3u);
  EXPECT_EQ(orvane::parse_status_bytes(status, "VmSwap"), 0u);
  EXPECT_EQ(orvane::parse_status_bytes(status, "Vm"), 0u); // a whole field name only

  // A v1 machine with a v2 line (hybrid), then a v2 machine.
  const char* hybrid = "12:pids:/user.slice\n5:cpu,cpuacct:/batch/job7\n4:memory:/batch/job7/\n"
                       "1:name=systemd:/user.slice\n0::/user.slice/session-3.scope\n";
  // A controller must equal a whole item of the comma list, so "systemd" does not match
  // "name=systemd". The empty name selects the line whose list is empty.
  struct Row {
    const char *text, *controller, *controllers, *path;
  } rows[] = {
      {hybrid, "memory", "memory", "/batch/job7/"},
      {hybrid, "cpu", "cpu,cpuacct", "/batch/job7"},
      {hybrid, "cpuacct", "cpu,cpuacct", "/batch/job7"},
      {hybrid, "", "", "/user.slice/session-3.scope"},
      {hybrid, "cpuset", nullptr, nullptr},
      {hybrid, "systemd", nullptr, nullptr},
      {"0::/\n", "", "", "/"},
      {"0::/a/b", "memory", nullptr, nullptr},
      {"", "", nullptr, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.controller) + " in " + r.text);
    const orvane::CgroupLine line = orvane::find_cgroup(r.text, r.controller);
    if (!r.path) {
      EXPECT_EQ(line.path, nullptr);
      continue;
    }
    ASSERT_NE(line.path, nullptr);
    // Both parts are built from pointer and length, since they lie inside the longer text with no
    // terminator of their own.
    EXPECT_EQ(std::string(line.controllers, line.controllers_size), r.controllers);
    EXPECT_EQ(std::string(line.path, line.path_size), r.path);
  }
}

// The limit is what the system has available, not the machine's whole memory: no more than
// MemAvailable as /proc/meminfo tells it (some megabytes of slack for what changed meanwhile).
TEST(Machine, ReadersOnThisMachine) {
  const orvane::MemoryLimit m = orvane::available_memory();
  const std::uint64_t physical = orvane::physical_memory();
  if (physical) {
    EXPECT_LE(m.bytes, physical);
  }
  EXPECT_NE(m.what, nullptr);
  if (FILE* f = std::fopen("/proc/meminfo", "r")) {
    char text[8192] = {0};
    // One byte is held back from the read so that the terminator's index stays inside the buffer.
    text[std::fread(text, 1, sizeof text - 1, f)] = '\0';
    std::fclose(f);
    const std::uint64_t available = orvane::parse_status_bytes(text, "MemAvailable");
    if (available) {
      EXPECT_LE(m.bytes, available + (std::uint64_t(64) << 20));
      EXPECT_LT(m.bytes, physical);
    }
  }
  EXPECT_GE(orvane::usable_processors(), 1);
  EXPECT_GE(orvane::online_processors(), 1);

  setenv("ORVANE_TEST_THREADS", " 7,2", 1);
  EXPECT_EQ(orvane::environment_threads("ORVANE_TEST_THREADS"), 7);
  setenv("ORVANE_TEST_THREADS", "seven", 1);
  // A set but unreadable variable gives the same 0 as an unset one.
  EXPECT_EQ(orvane::environment_threads("ORVANE_TEST_THREADS"), 0);
  unsetenv("ORVANE_TEST_THREADS");
  EXPECT_EQ(orvane::environment_threads("ORVANE_TEST_THREADS"), 0);
}

} // namespace
