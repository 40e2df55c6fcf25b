// The host's interrupt state on macOS: Octave's flags and its answer to signals, or MATLAB's poll,
// found with dlsym.
#if defined(__APPLE__)
#include "interrupt.h"

#include <csignal>
#include <dlfcn.h>

namespace orvane {

namespace {

struct Host {
  volatile std::sig_atomic_t* octave; // octave_interrupt_state: > 0, pending
  volatile std::sig_atomic_t* caught; // octave_signal_caught: any signal
  void (*answer)();                   // octave_handle_signal
  bool (*matlab)();
};

const Host& host() {
  static const Host h = {
      static_cast<volatile std::sig_atomic_t*>(dlsym(RTLD_DEFAULT, "octave_interrupt_state")),
      static_cast<volatile std::sig_atomic_t*>(dlsym(RTLD_DEFAULT, "octave_signal_caught")),
      reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "octave_handle_signal")),
      reinterpret_cast<bool (*)()>(dlsym(RTLD_DEFAULT, "utIsInterruptPending"))};
  return h;
}

} // namespace

bool host_interrupt_pending() {
  const Host& h = host();
  if (h.octave) {
    if (*h.octave > 0) return true; // handed back once the design has ended
    // Another signal: only Octave's answer tells a SIGCHLD (carry on) from a SIGTERM (exit).
    if (h.caught && h.answer && *h.caught) {
      *h.caught = 0; // as octave_quit() does before answering
      h.answer();
    }
    return *h.octave > 0;
  }
  return h.matlab && h.matlab();
}

void host_hand_back_interrupt() {
  const Host& h = host();
  if (!h.octave || !h.answer || *h.octave <= 0) return;
  if (h.caught) *h.caught = 0;
  h.answer();
}

} // namespace orvane

#endif
