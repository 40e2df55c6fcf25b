// The machine's physical memory, as each platform reports it.
#include "machine.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace orvane {

std::uint64_t physical_memory() {
#if defined(_WIN32)
  MEMORYSTATUSEX status;
  // GlobalMemoryStatusEx fails unless dwLength holds the structure's size beforehand.
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return (std::uint64_t)status.ullTotalPhys;
#else
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  // sysconf returns -1 on failure, which the unsigned casts below would turn into a huge size.
  if (pages <= 0 || page <= 0) return 0;
  // Widened before multiplying: 2^20 pages of 4096 bytes make 2^32, too much for a 32-bit long.
  return (std::uint64_t)pages * (std::uint64_t)page;
#endif
}

} // namespace orvane
