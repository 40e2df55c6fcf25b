// The host's interrupt state on macOS: Octave's flag or MATLAB's poll, found with dlsym.
#if defined(__APPLE__)
#include "interrupt.h"

#include <csignal>
#include <dlfcn.h>

namespace orvane {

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

} // namespace orvane

#endif
