// The host's interrupt state on Linux and other ELF systems: weak references the dynamic loader
// binds to Octave's flags and its answer to signals, or to MATLAB's poll, whichever the host
// defines.
#if !defined(_WIN32) && !defined(__APPLE__)
#include "interrupt.h"

#include <csignal>

namespace orvane {

// Weak references: the dynamic loader binds them to the host's definitions when the plug-in is
// loaded, or to null when the host has none. Unlike dlsym, they need neither libdl (where dlsym
// lives before glibc 2.34) nor a symbol version of the C library.
extern "C" {
__attribute__((weak)) extern volatile std::sig_atomic_t octave_interrupt_state; // > 0: pending
__attribute__((weak)) extern volatile std::sig_atomic_t octave_signal_caught;   // any signal
__attribute__((weak)) void octave_handle_signal(); // answers them; throws for Ctrl-C, SIGTERM
__attribute__((weak)) bool utIsInterruptPending();
}

bool host_interrupt_pending() {
  if (&octave_interrupt_state) {
    if (octave_interrupt_state > 0) return true; // handed back once the design has ended
    // Another signal: only Octave's answer tells a SIGCHLD (carry on) from a SIGTERM (exit).
    if (&octave_signal_caught && &octave_handle_signal && octave_signal_caught) {
      octave_signal_caught = 0; // as octave_quit() does before answering
      octave_handle_signal();
    }
    return octave_interrupt_state > 0;
  }
  return &utIsInterruptPending && utIsInterruptPending();
}

void host_hand_back_interrupt() {
  if (!&octave_interrupt_state || !&octave_handle_signal || octave_interrupt_state <= 0) return;
  if (&octave_signal_caught) octave_signal_caught = 0;
  octave_handle_signal();
}

} // namespace orvane

#endif
