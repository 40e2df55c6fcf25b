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
#include <unistd.h>

#include "storage.h"
#include "texts.h"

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
  const std::uint64_t physical = physical_memory();
  if (physical) take_smaller(best, physical, "the machine's physical memory");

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

int busy_processors() {
#if defined(__linux__)
  char text[256];
  if (read_text(text, sizeof text, "/proc/loadavg")) {
    const int running = parse_running(text);
    return running > 1 ? running - 1 : 0; // the thread that reads is one of them
  }
#endif
  return 0;
}

int environment_threads(const char* name) {
  return parse_thread_count(std::getenv(name));
}

} // namespace orvane

#endif
