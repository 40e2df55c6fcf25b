// The host's interrupt state on Linux and other ELF systems: weak references the dynamic loader
// binds to Octave's flag or MATLAB's poll, whichever the host defines.
#if !defined(_WIN32) && !defined(__APPLE__)
#include "interrupt.h"

#include <csignal>

namespace orvane {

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

} // namespace orvane

#endif
