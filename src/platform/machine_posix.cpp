// What a Linux (or other POSIX) machine offers a call: memory, processors, the user's thread
// count, read from /proc, the control groups and the resource limits through thin readers.
#if !defined(_WIN32)
#include "machine.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include "storage.h"
#include "texts.h"
#include "thread.h"

namespace orvane {

std::uint64_t physical_memory() {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return 0;
  return (std::uint64_t)pages * (std::uint64_t)page;
}

void advise_large(void* p, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
  const std::uintptr_t page = (std::uintptr_t)sysconf(_SC_PAGESIZE);
  const std::uintptr_t a = (std::uintptr_t)p, b = a + bytes;
  const std::uintptr_t first = (a + page - 1) / page * page, end = b / page * page;
  if (end > first) madvise((void*)first, end - first, MADV_HUGEPAGE); // advice: may be refused
#else
  (void)p;
  (void)bytes;
#endif
}

namespace {

const std::size_t kPath = 4096;

// The whole of a small system file into buf, NUL-terminated; false when it cannot be read.
bool read_text(char* buf, std::size_t size, const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t used = 0;
  for (;;) {
    const ssize_t n = read(fd, buf + used, size - 1 - used);
    if (n <= 0) break;
    used += (std::size_t)n;
    if (used == size - 1) break;
  }
  close(fd);
  buf[used] = '\0';
  return used > 0;
}

// dir/name read into buf.
bool read_in(char* buf, std::size_t size, const char* dir, const char* name) {
  char path[kPath + 64];
  const std::size_t d = std::strlen(dir), n = std::strlen(name);
  if (d + 1 + n >= sizeof path) return false;
  std::memcpy(path, dir, d);
  path[d] = '/';
  std::memcpy(path + d + 1, name, n + 1);
  return read_text(buf, size, path);
}

// Calls visit(dir) for the group's directory under root and each of its parents up to root.
template <typename Visit>
void walk_up(const char* root, const char* path, std::size_t path_size, Visit visit) {
  char dir[kPath];
  const std::size_t r = std::strlen(root);
  if (r + path_size >= sizeof dir) return;
  std::memcpy(dir, root, r);
  std::memcpy(dir + r, path, path_size);
  std::size_t end = r + path_size;
  while (end > r && dir[end - 1] == '/')
    --end;
  for (;;) {
    dir[end] = '\0';
    visit(dir);
    if (end == r) return;
    while (end > r && dir[end - 1] != '/')
      --end;
    while (end > r && dir[end - 1] == '/')
      --end;
  }
}

// Calls visit(dir) for every directory of this process's group of controller (and its
// parents): the v1 hierarchy that carries it, and the v2 one (mounted on /sys/fs/cgroup, or on
// /sys/fs/cgroup/unified beside v1 hierarchies).
template <typename Visit> void each_group_dir(const char* controller, Visit visit) {
  char text[8192];
  if (!read_text(text, sizeof text, "/proc/self/cgroup")) return;
  const CgroupLine v1 = find_cgroup(text, controller);
  if (v1.path) {
    char root[256] = "/sys/fs/cgroup/";
    const std::size_t r = std::strlen(root);
    if (r + v1.controllers_size < sizeof root) {
      std::memcpy(root + r, v1.controllers, v1.controllers_size);
      root[r + v1.controllers_size] = '\0';
      walk_up(root, v1.path, v1.path_size, visit);
      // The hierarchy is often mounted under one controller's name as well ("cpu" for
      // "cpu,cpuacct"); reading a level twice changes no minimum.
      std::strcpy(root + r, controller);
      walk_up(root, v1.path, v1.path_size, visit);
    }
  }
  const CgroupLine v2 = find_cgroup(text, "");
  if (v2.path) {
    walk_up("/sys/fs/cgroup", v2.path, v2.path_size, visit);
    walk_up("/sys/fs/cgroup/unified", v2.path, v2.path_size, visit);
  }
}

// The part of a limit that is left: limit less used, 0 when used reaches it.
std::uint64_t left(std::uint64_t limit, std::uint64_t used) {
  return limit > used ? limit - used : 0;
}

void take_smaller(MemoryLimit& best, std::uint64_t bytes, const char* what) {
  if (bytes < best.bytes) best = MemoryLimit{bytes, what};
}

} // namespace

MemoryLimit available_memory() {
  MemoryLimit best{UINT64_MAX, "no known limit"};
  // What the system can still give without swapping: its memory less what other processes (and
  // this one) hold, page cache it can drop counted as free.
  char meminfo[4096];
  const std::uint64_t free = read_text(meminfo, sizeof meminfo, "/proc/meminfo")
                                 ? parse_status_bytes(meminfo, "MemAvailable")
                                 : 0;
  const std::uint64_t physical = physical_memory();
  if (free)
    take_smaller(best, free, "the system's available memory");
  else if (physical)
    take_smaller(best, physical, "the machine's physical memory");

  const char* group = "the control group's memory limit";
  each_group_dir("memory", [&](const char* dir) {
    char limit[64], usage[64];
    if (read_in(limit, sizeof limit, dir, "memory.max")) {
      const std::uint64_t l = parse_cgroup_bytes(limit);
      if (l != UINT64_MAX && read_in(usage, sizeof usage, dir, "memory.current"))
        take_smaller(best, left(l, parse_cgroup_bytes(usage)), group);
    }
    if (read_in(limit, sizeof limit, dir, "memory.limit_in_bytes")) {
      const std::uint64_t l = parse_cgroup_bytes(limit);
      if (l != UINT64_MAX && read_in(usage, sizeof usage, dir, "memory.usage_in_bytes"))
        take_smaller(best, left(l, parse_cgroup_bytes(usage)), group);
    }
  });

  char status[8192];
  const bool known = read_text(status, sizeof status, "/proc/self/status");
  struct rlimit rl;
  if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
    take_smaller(best,
                 left((std::uint64_t)rl.rlim_cur, known ? parse_status_bytes(status, "VmSize") : 0),
                 "the address-space limit (RLIMIT_AS)");
  if (getrlimit(RLIMIT_DATA, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
    take_smaller(best,
                 left((std::uint64_t)rl.rlim_cur, known ? parse_status_bytes(status, "VmData") : 0),
                 "the data-segment limit (RLIMIT_DATA)");
  return best;
}

int usable_processors() {
  int n = 0;
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
#endif
  if (n <= 0) {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    n = online > 0 && online <= INT_MAX ? (int)online : 1;
  }
  each_group_dir("cpu", [&](const char* dir) {
    char a[64], b[64];
    int q = 0;
    if (read_in(a, sizeof a, dir, "cpu.max"))
      q = parse_cpu_max(a);
    else if (read_in(a, sizeof a, dir, "cpu.cfs_quota_us") &&
             read_in(b, sizeof b, dir, "cpu.cfs_period_us"))
      q = parse_cfs_quota(a, b);
    if (q > 0 && q < n) n = q;
  });
  return n;
}

int online_processors() {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 && online <= INT_MAX ? (int)online : 1;
}

namespace {

// e^-x for x >= 0, to some 1e-8 of itself: the decay of a minute's average (libm's exp would
// raise the C library a MATLAB host must have to glibc 2.29).
double decay(double x) {
  if (!(x < 40.0)) return 0.0;
  int halvings = 0;
  for (; x > 1.0 / 64; x *= 0.5)
    ++halvings;
  double r = 1.0 - x * (1.0 - x * (0.5 - x * (1.0 / 6 - x / 24)));
  for (; halvings > 0; --halvings)
    r *= r;
  return r;
}

// This process's processor time in seconds, every thread's.
double processor_seconds() {
  struct rusage u;
  if (getrusage(RUSAGE_SELF, &u) != 0) return 0.0;
  return (double)(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         (double)(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// The seconds this process has run; -1 where the system does not tell.
double process_age() {
  char stat[1024], uptime[128];
  if (!read_text(stat, sizeof stat, "/proc/self/stat") ||
      !read_text(uptime, sizeof uptime, "/proc/uptime"))
    return -1.0;
  const std::uint64_t start = parse_start_ticks(stat);
  const double up = parse_uptime(uptime);
  const long ticks = sysconf(_SC_CLK_TCK);
  if (!start || up < 0.0 || ticks <= 0) return -1.0;
  const double age = up - (double)start / (double)ticks;
  return age > 0.0 ? age : 0.0;
}

// This process's part of the load average: the processors it kept busy, averaged as the kernel
// averages the load (exponentially, over a minute). The first call takes the process's whole
// life at its mean rate; each later one folds in the time since the one before.
double own_load() {
  static Lock lock;
  static bool started = false;
  static std::int64_t then = 0; // clock_ns() of the last call
  static double used = 0.0;     // processor_seconds() then
  static double load = 0.0;
  const std::int64_t now = clock_ns();
  const double cpu = processor_seconds();
  lock.acquire();
  if (!started) {
    const double age = process_age();
    if (age > 0.0) load = cpu / age * (1.0 - decay(age / 60.0));
    started = true;
  } else {
    const double span = (double)(now - then) * 1e-9;
    if (span > 0.0) {
      const double keep = decay(span / 60.0);
      load = load * keep + (cpu - used) / span * (1.0 - keep);
    }
  }
  then = now;
  used = cpu;
  const double own = load;
  lock.release();
  return own;
}

} // namespace

int busy_processors() {
  char text[256];
  if (!read_text(text, sizeof text, "/proc/loadavg")) return 0;
  const double load = parse_load_average(text);
  if (load < 0.0) return 0;
  const double others = load - own_load();
  return others > 0.5 ? (int)(others + 0.5) : 0;
}

int environment_threads(const char* name) {
  return parse_thread_count(std::getenv(name));
}

} // namespace orvane

#endif
