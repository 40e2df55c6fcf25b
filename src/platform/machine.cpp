// What the machine offers a call, as each platform reports it: memory, processors, the user's
// thread count. The parsers are pure functions of the system's texts; the readers stay thin.
#include "machine.h"

#include <climits>
#include <cstring>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace orvane {

namespace {

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

const char* skip_blanks(const char* s) {
  while (blank(*s))
    ++s;
  return s;
}

// The decimal number at s (digits only) into v: the end of its digits, or null when there are
// none or it exceeds 2^64 - 1.
const char* decimal(const char* s, std::uint64_t* v) {
  if (*s < '0' || *s > '9') return nullptr;
  std::uint64_t x = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    const unsigned d = (unsigned)(*s - '0');
    if (x > (UINT64_MAX - d) / 10) return nullptr;
    x = x * 10 + d;
  }
  *v = x;
  return s;
}

// Processors a quota of q µs in every period of p µs gives: ceil(q / p), at least 1.
int quota_processors(std::uint64_t q, std::uint64_t p) {
  if (p == 0) return 0;
  const std::uint64_t n = q / p + (q % p != 0);
  return n < 1 ? 1 : n > (std::uint64_t)INT_MAX ? INT_MAX : (int)n;
}

} // namespace

int parse_thread_count(const char* text) {
  if (!text) return 0;
  std::uint64_t v = 0;
  const char* end = decimal(skip_blanks(text), &v);
  if (!end) return 0;
  end = skip_blanks(end);
  if (*end != '\0' && *end != ',') return 0;
  return v >= 1 && v <= (std::uint64_t)INT_MAX ? (int)v : 0;
}

int parse_cpu_max(const char* text) {
  const char* s = skip_blanks(text);
  std::uint64_t q = 0, p = 0;
  if (!(s = decimal(s, &q)) || !blank(*s)) return 0;
  if (!(s = decimal(skip_blanks(s), &p)) || *skip_blanks(s) != '\0') return 0;
  return quota_processors(q, p);
}

int parse_cfs_quota(const char* quota, const char* period) {
  std::uint64_t q = 0, p = 0;
  const char* s = decimal(skip_blanks(quota), &q); // "-1", no limit, is not a number here
  if (!s || *skip_blanks(s) != '\0') return 0;
  if (!(s = decimal(skip_blanks(period), &p)) || *skip_blanks(s) != '\0') return 0;
  return quota_processors(q, p);
}

int parse_running(const char* loadavg) {
  // "0.50 0.40 0.30 3/456 789": the fourth field is runnable/all scheduling entities.
  if (!loadavg) return 0;
  const char* slash = std::strchr(loadavg, '/');
  if (!slash) return 0;
  const char* p = slash;
  while (p > loadavg && p[-1] >= '0' && p[-1] <= '9')
    --p;
  long n = 0;
  for (; p < slash && n < INT_MAX / 10; ++p)
    n = n * 10 + (*p - '0');
  return p == slash ? (int)n : 0;
}

std::uint64_t parse_cgroup_bytes(const char* text) {
  std::uint64_t v = 0;
  const char* s = decimal(skip_blanks(text), &v);
  return s && *skip_blanks(s) == '\0' ? v : UINT64_MAX;
}

std::uint64_t parse_status_bytes(const char* status, const char* field) {
  const std::size_t len = std::strlen(field);
  for (const char* line = status; *line;) {
    if (std::strncmp(line, field, len) == 0 && line[len] == ':') {
      std::uint64_t v = 0;
      const char* s = decimal(skip_blanks(line + len + 1), &v);
      if (!s) return 0;
      while (*s == ' ' || *s == '\t')
        ++s;
      if (std::strncmp(s, "kB", 2) == 0) return v > UINT64_MAX / 1024 ? UINT64_MAX : v * 1024;
      return v;
    }
    const char* next = std::strchr(line, '\n');
    if (!next) break;
    line = next + 1;
  }
  return 0;
}

CgroupLine find_cgroup(const char* text, const char* controller) {
  const std::size_t want = std::strlen(controller);
  for (const char* line = text; *line;) {
    const char* end = std::strchr(line, '\n');
    if (!end) end = line + std::strlen(line);
    const char* c = static_cast<const char*>(std::memchr(line, ':', (std::size_t)(end - line)));
    const char* p =
        c ? static_cast<const char*>(std::memchr(c + 1, ':', (std::size_t)(end - c - 1))) : nullptr;
    if (p) {
      const char* list = c + 1;
      const std::size_t size = (std::size_t)(p - list);
      bool match = false;
      if (want == 0) {
        match = size == 0 && c - line == 1 && line[0] == '0';
      } else {
        // One of the comma-separated names in the list.
        for (const char* name = list; name <= p && !match;) {
          const char* comma =
              static_cast<const char*>(std::memchr(name, ',', (std::size_t)(p - name)));
          const char* stop = comma ? comma : p;
          match = (std::size_t)(stop - name) == want && std::strncmp(name, controller, want) == 0;
          name = stop + 1;
        }
      }
      if (match) return CgroupLine{list, size, p + 1, (std::size_t)(end - p - 1)};
    }
    if (!*end) break;
    line = end + 1;
  }
  return CgroupLine{nullptr, 0, nullptr, 0};
}

#if defined(_WIN32)

std::uint64_t physical_memory() {
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return (std::uint64_t)status.ullTotalPhys;
}

MemoryLimit available_memory() {
  const std::uint64_t physical = physical_memory();
  return MemoryLimit{physical ? physical : UINT64_MAX, "the machine's physical memory"};
}

int usable_processors() {
  DWORD_PTR process = 0, system = 0;
  int n = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
    for (; process; process &= process - 1)
      ++n;
  return n > 0 ? n : 1;
}

int busy_processors() {
  return 0;
}

namespace {
// The variable's value through the system itself, whatever C run-time library the host uses.
int env_thread_count(const char* name) {
  char value[64];
  const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return n > 0 && n < sizeof value ? parse_thread_count(value) : 0;
}
} // namespace

#else

std::uint64_t physical_memory() {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return 0;
  return (std::uint64_t)pages * (std::uint64_t)page;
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

int env_thread_count(const char* name) {
  return parse_thread_count(std::getenv(name));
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

#endif

int requested_threads() {
  const int own = env_thread_count("ORVANE_NUM_THREADS");
  return own > 0 ? own : env_thread_count("OMP_NUM_THREADS");
}

int call_threads() {
  const int requested = requested_threads();
  return requested > 0 ? requested : usable_processors();
}

int fair_threads(int wanted) {
  if (wanted <= 1 || requested_threads() > 0) return wanted > 1 ? wanted : 1;
  const int idle = usable_processors() - busy_processors();
  return idle < 1 ? 1 : idle < wanted ? idle : wanted;
}

} // namespace orvane
