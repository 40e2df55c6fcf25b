// A test fixture for Octave, not part of the plug-in: t = interrupt_probe(limit) waits until the
// plug-in's poll sees the host's interrupt pending and returns the seconds it waited (-1 after
// limit seconds without one).
#include <chrono>
#include <thread>

#include "interrupt.h"
#include "mex.h"

extern "C" __attribute__((visibility("default"))) void mexFunction(int, mxArray* plhs[], int nrhs,
                                                                   const mxArray* prhs[]) {
  const double limit = nrhs > 0 ? mxGetScalar(prhs[0]) : 30.0;
  const auto start = std::chrono::steady_clock::now();
  double waited = 0.0;
  while (!orvane::host_interrupt_pending()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (waited > limit) {
      waited = -1.0;
      break;
    }
  }
  plhs[0] = mxCreateDoubleScalar(waited);
}
