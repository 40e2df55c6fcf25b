// What the machine offers a call: the memory the process can still take, the processors it may
// run on and how busy they are, the thread counts the user set. One file per platform reads them
// (machine_posix.cpp, machine_win32.cpp); the parsers of the texts are texts.h.
#ifndef ORVANE_MACHINE_H
#define ORVANE_MACHINE_H

#include <cstddef>
#include <cstdint>

namespace orvane {

// Bytes of physical memory of this machine; 0 when the system does not tell.
std::uint64_t physical_memory();

// An amount of memory and what sets it, as a phrase for a message ("the system's available
// memory"); bytes is UINT64_MAX when nothing is known.
struct MemoryLimit {
  std::uint64_t bytes;
  const char* what;
};

// The most memory this process can still take: the smallest of the memory the system has
// available for new allocations without swapping (Linux: MemAvailable of /proc/meminfo; Windows:
// the available physical memory; physical memory where the system does not tell), each of its
// control groups' memory limit less that group's usage (cgroup v2 memory.max less
// memory.current, v1 memory.limit_in_bytes less memory.usage_in_bytes, every level up to the
// root), the address-space limit (RLIMIT_AS) less the mapped size (VmSize) and the data limit
// (RLIMIT_DATA) less the data size (VmData). Takes no heap storage.
MemoryLimit available_memory();

// The processors this process may run on, at least 1: the smaller of its affinity mask and its
// control groups' CPU quota (cgroup v2 cpu.max, v1 cpu.cfs_quota_us / cpu.cfs_period_us, every
// level up to the root), rounded up.
int usable_processors();

// The processors the system has online, at least 1: a process whose usable_processors() are
// fewer is bounded (by `taskset`, a CPU set or a quota).
int online_processors();

// The thread count the environment variable `name` holds (parse_thread_count of its value), read
// through the system itself, whatever C run-time library the host uses; 0 when unset or not a
// positive integer.
int environment_threads(const char* name);

// Processors other work keeps busy: the system's load average over the last minute (Linux:
// /proc/loadavg, runnable and uninterruptible tasks smoothed over a minute) less this process's
// own part of it (its processor time, smoothed alike), to the nearest whole; 0 where the system
// does not tell. A minute's average gives the same count from call to call unless the load
// changes, and leaving out the process's own work keeps a run of designs from counting its own
// last teams as other work.
int busy_processors();

} // namespace orvane

#endif
