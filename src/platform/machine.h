// What the machine offers a call: the memory the process can still take, the processors it may
// run on, the thread count the user set; and the parsers of the system's texts behind them.
#ifndef ORVANE_MACHINE_H
#define ORVANE_MACHINE_H

#include <cstddef>
#include <cstdint>

namespace orvane {

// Bytes of physical memory of this machine; 0 when the system does not tell.
std::uint64_t physical_memory();

// An amount of memory and what sets it, as a phrase for a message ("the machine's physical
// memory"); bytes is UINT64_MAX when nothing is known.
struct MemoryLimit {
  std::uint64_t bytes;
  const char* what;
};

// The most memory this process can still take: the smallest of physical memory, each of its
// control groups' memory limit less that group's usage (cgroup v2 memory.max less
// memory.current, v1 memory.limit_in_bytes less memory.usage_in_bytes, every level up to the
// root), the address-space limit (RLIMIT_AS) less the mapped size (VmSize) and the data limit
// (RLIMIT_DATA) less the data size (VmData). Takes no heap storage.
MemoryLimit available_memory();

// The processors this process may run on, at least 1: the smaller of its affinity mask and its
// control groups' CPU quota (cgroup v2 cpu.max, v1 cpu.cfs_quota_us / cpu.cfs_period_us, every
// level up to the root), rounded up.
int usable_processors();

// The thread count the user set: ORVANE_NUM_THREADS, else OMP_NUM_THREADS (see
// parse_thread_count); a variable whose value is not a positive integer counts as unset. 0 when
// neither is set.
int requested_threads();

// The threads a call may start: requested_threads() when the user set one, else
// usable_processors(). A design path then starts no more than its work can use.
int call_threads();

// Processors other work keeps busy right now: the runnable scheduling entities of the system
// (Linux: /proc/loadavg) less the caller's own thread; 0 where the system does not tell.
int busy_processors();

// The threads to start of the `wanted` a design path asked for: all of them when the user set a
// count, else no more than the usable processors that other work leaves idle (at least 1), so
// that processes sharing a machine (a parfor pool, a batch of jobs) do not crowd each other.
int fair_threads(int wanted);

// ---- The parsers, pure functions of the texts ----

// The runnable scheduling entities of a /proc/loadavg line ("0.50 0.40 0.30 3/456 789": 3); 0
// for anything else.
int parse_running(const char* loadavg);

// A thread count: the first element of a comma-separated list (OpenMP's "4,2" is 4) as a
// positive decimal integer, blanks around it allowed; 0 for anything else (null, "", "0", "-1",
// "2.5", "4x", more than INT_MAX).
int parse_thread_count(const char* text);

// The processors a cgroup v2 cpu.max line allows ("200000 100000": quota and period in µs):
// ceil(quota / period), at least 1; 0 for "max ..." (no limit) or a text that is not one.
int parse_cpu_max(const char* text);

// The same for cgroup v1's cpu.cfs_quota_us and cpu.cfs_period_us texts; a quota of -1 is no
// limit (0).
int parse_cfs_quota(const char* quota, const char* period);

// A cgroup byte count: "max" (v2's no limit) and a text that is not a decimal number give
// UINT64_MAX; v1's no limit is a number near 2^63 and is returned as it is.
std::uint64_t parse_cgroup_bytes(const char* text);

// A field of /proc/self/status text in bytes ("VmSize:\t  1234 kB" gives 1234 * 1024 for
// "VmSize"); 0 when the field is absent.
std::uint64_t parse_status_bytes(const char* status, const char* field);

// One line of /proc/self/cgroup text, as views into the text: the v1 line whose controller list
// names controller ("4:cpu,cpuacct:/a/b" for "cpu": controllers "cpu,cpuacct", path "/a/b"), or
// for controller "" the v2 line ("0::/a": controllers "", path "/a"). path is null when there is
// no such line.
struct CgroupLine {
  const char* controllers;
  std::size_t controllers_size;
  const char* path;
  std::size_t path_size;
};
CgroupLine find_cgroup(const char* text, const char* controller);

} // namespace orvane

#endif
