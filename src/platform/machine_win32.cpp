// What a Windows machine offers a call: memory, processors, the user's thread count.
#if defined(_WIN32)
#include "machine.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "storage.h"
#include "texts.h"

namespace orvane {

std::uint64_t physical_memory() {
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return (std::uint64_t)status.ullTotalPhys;
}

void advise_large(void*, std::size_t) {
  // Large pages on Windows need a privilege few accounts have: nothing to ask.
}

MemoryLimit available_memory() {
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status) && status.ullAvailPhys)
    return MemoryLimit{(std::uint64_t)status.ullAvailPhys, "the system's available memory"};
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

int online_processors() {
  DWORD_PTR process = 0, system = 0;
  int n = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
    for (; system; system &= system - 1)
      ++n;
  return n > 0 ? n : 1;
}

int busy_processors() {
  return 0;
}

int environment_threads(const char* name) {
  // Through the system itself, whatever C run-time library the host uses.
  char value[64];
  const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return n > 0 && n < sizeof value ? parse_thread_count(value) : 0;
}

} // namespace orvane

#endif
