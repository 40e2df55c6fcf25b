// Parsers of the texts the system reports its limits in (/proc, control-group files, thread
// counts in the environment): pure functions of the text, so tests feed them any text.
#ifndef ORVANE_TEXTS_H
#define ORVANE_TEXTS_H

#include <cstddef>
#include <cstdint>

namespace orvane {

// The load average over the last minute of a /proc/loadavg line ("0.50 0.40 0.30 3/456 789":
// 0.5); -1 for anything else.
double parse_load_average(const char* loadavg);

// The seconds since boot of a /proc/uptime line ("12345.67 54321.00": 12345.67); -1 for anything
// else.
double parse_uptime(const char* uptime);

// A process's start, in clock ticks after boot, from its /proc/<pid>/stat line (field 22, after
// the command in parentheses, which may hold blanks and parentheses itself); 0 for anything else.
std::uint64_t parse_start_ticks(const char* stat);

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
