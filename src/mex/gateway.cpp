// The MEX functions' shared part: arguments into requests, cells into arrays, faults to the host.
#include "gateway.h"

#include <cstddef>

#include "interrupt.h"

namespace gateway {

using orvane::Fault;

bool real_full_double(const mxArray* a) {
  return mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a);
}

orvane::Request design_request(const mxArray* P, const mxArray* K, int nlhs,
                               orvane::Answer answer) {
  if (!real_full_double(P)) orvane::fail(Fault::PClass, kWords);
  if (!real_full_double(K)) orvane::fail(Fault::KClass, kWords);
  const bool k_empty = mxGetM(K) == 0 || mxGetN(K) == 0;
  const std::size_t rows = mxGetM(P), cols = mxGetN(P);
  orvane::Request r{};
  r.P = orvane::Matrix{mxGetPr(P),
                       orvane::Element::Float64,
                       (std::ptrdiff_t)sizeof(double),
                       (std::ptrdiff_t)(sizeof(double) * rows),
                       (std::size_t)mxGetNumberOfDimensions(P),
                       rows,
                       cols};
  r.k = k_empty ? 0.0 : mxGetPr(K)[0];
  r.k_empty = k_empty;
  r.mi = nlhs == 2;
  r.answer = answer;
  r.copies = kResultCopies;
  r.interrupted = orvane::host_interrupt_pending;
  r.words = kWords;
  return r;
}

mxArray* quantizer(const orvane::Call& call) {
  const int k = call.k(), n = call.n();
  mxArray* a = mxCreateDoubleMatrix(k, n, mxREAL);
  double* q = mxGetPr(a);
  const int* cells = call.cells();
  for (int z = 0; z < k; ++z)
    for (int y = cells[z]; y < cells[z + 1]; ++y)
      q[(std::size_t)y * k + z] = 1.0;
  return a;
}

mxArray* scalar(double v) {
  mxArray* a = mxCreateDoubleMatrix(1, 1, mxREAL);
  *mxGetPr(a) = v;
  return a;
}

void run(void (*body)(int, mxArray*[], int, const mxArray*[]), int nlhs, mxArray* plhs[], int nrhs,
         const mxArray* prhs[]) {
  orvane::CallError failure;
  try {
    body(nlhs, plhs, nrhs, prhs);
    return;
  } catch (const orvane::CallError& e) {
    failure = e;
  }
  // Octave's own answer to Ctrl-C, where it has one, ends the running statement as its own
  // functions' does; otherwise the interrupt is this call's error.
  if (failure.fault() == Fault::Interrupted) orvane::host_hand_back_interrupt();
  mexErrMsgIdAndTxt(failure.id(), "%s", failure.what());
}

} // namespace gateway
