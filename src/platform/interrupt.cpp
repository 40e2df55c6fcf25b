// The host's interrupt state, looked up among the host's exports rather than linked against.
#include "interrupt.h"

#include <csignal>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#elif defined(__APPLE__)
#include <dlfcn.h>
#endif

namespace orvane {

#if defined(_WIN32)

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

#elif defined(__APPLE__)

namespace {

struct Host {
  volatile std::sig_atomic_t* octave;
  bool (*matlab)();
};

const Host& host() {
  static const Host h = {
      static_cast<volatile std::sig_atomic_t*>(dlsym(RTLD_DEFAULT, "octave_interrupt_state")),
      reinterpret_cast<bool (*)()>(dlsym(RTLD_DEFAULT, "utIsInterruptPending"))};
  return h;
}

} // namespace

bool host_interrupt_pending() {
  const Host& h = host();
  if (h.octave) return *h.octave > 0;
  return h.matlab && h.matlab();
}

#else

// Weak references: the dynamic loader binds them to the host's definitions when the plug-in is
// loaded, or to null when the host has none. Unlike dlsym, they need neither libdl (where dlsym
// lives before glibc 2.34) nor a symbol version of the C library.
extern "C" {
__attribute__((weak)) extern volatile std::sig_atomic_t octave_interrupt_state; // > 0: pending
__attribute__((weak)) bool utIsInterruptPending();
}

bool host_interrupt_pending() {
  if (&octave_interrupt_state) return octave_interrupt_state > 0;
  return &utIsInterruptPending && utIsInterruptPending();
}

#endif

} // namespace orvane
