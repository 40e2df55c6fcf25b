// The host's interrupt state on Windows: MATLAB's poll, looked up in its libut at the first call.
#if defined(_WIN32)
#include "interrupt.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>

namespace orvane {

namespace {

using Poll = bool (*)();

// MATLAB's libut exports the poll; Octave's DLLs carry version numbers in their names and are
// not looked for. The lookup is repeated harmlessly if two threads race to make it.
Poll lookup() {
  HMODULE ut = GetModuleHandleA("libut.dll");
  return ut ? reinterpret_cast<Poll>(
                  reinterpret_cast<void*>(GetProcAddress(ut, "utIsInterruptPending")))
            : nullptr;
}

Poll const kNone = [] { return false; };
std::atomic<Poll> poll{nullptr};

} // namespace

bool host_interrupt_pending() {
  Poll p = poll.load(std::memory_order_acquire);
  if (!p) {
    p = lookup();
    if (!p) p = kNone;
    poll.store(p, std::memory_order_release);
  }
  return p();
}

void host_hand_back_interrupt() {
  // MATLAB offers no answer of its own to call: its interrupt stays pending for it to act on.
}

} // namespace orvane

#endif
