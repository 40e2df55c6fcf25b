// The MEX gateway of orvane: [Qstar, mi] = orvane(P, K), the optimal K-cell quantizer of a channel.
// It only converts: the host's arrays into a request, the call layer's faults into the host's
// errors, the cells into Qstar.
#include <cstddef>

#include "call.h"
#include "interrupt.h"
#include "mex.h"

// The gateway is the plug-in's one export; everything else stays hidden.
#if defined(_WIN32)
#define ORVANE_EXPORT __declspec(dllexport)
#else
#define ORVANE_EXPORT __attribute__((visibility("default")))
#endif

namespace {

using orvane::Fault;
const orvane::Words kWords = orvane::Words::Matlab;

bool real_full_double(const mxArray* a) {
  return mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a);
}

// Octave copies a MEX result when the call returns, so the process holds it twice for a moment;
// MATLAB is taken to do the same (unmeasured here), which at worst refuses a call whose result
// would have fitted once.
const int kResultCopies = 2;

// The call: the arguments checked that only the gateway can see (their count and classes), the
// call layer's checks and design, then Qstar and mi into the host's arrays. Every check comes
// before anything is created, so a rejected call holds no storage.
void gateway(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs != 2) orvane::fail(Fault::ArgumentCount, kWords);
  if (nlhs > 2) orvane::fail(Fault::ResultCount, kWords);
  if (!real_full_double(prhs[0])) orvane::fail(Fault::PClass, kWords);
  if (!real_full_double(prhs[1])) orvane::fail(Fault::KClass, kWords);
  const mxArray* P = prhs[0];
  const bool k_empty = mxGetM(prhs[1]) == 0 || mxGetN(prhs[1]) == 0;
  const std::size_t rows = mxGetM(P), cols = mxGetN(P);
  orvane::Request request{};
  request.P = orvane::Matrix{mxGetPr(P),
                             orvane::Element::Float64,
                             (std::ptrdiff_t)sizeof(double),
                             (std::ptrdiff_t)(sizeof(double) * rows),
                             (std::size_t)mxGetNumberOfDimensions(P),
                             rows,
                             cols};
  request.k = k_empty ? 0.0 : mxGetPr(prhs[1])[0];
  request.k_empty = k_empty;
  request.mi = nlhs == 2;
  request.answer = orvane::Answer::Quantizer;
  request.copies = kResultCopies;
  request.interrupted = orvane::host_interrupt_pending;
  request.words = kWords;

  orvane::Call call(request);
  const double mi = call.run();
  const int k = call.k(), n = call.n();
  plhs[0] = mxCreateDoubleMatrix(k, n, mxREAL);
  double* q = mxGetPr(plhs[0]);
  const int* cells = call.cells();
  for (int z = 0; z < k; ++z)
    for (int y = cells[z]; y < cells[z + 1]; ++y)
      q[(std::size_t)y * k + z] = 1.0;
  if (nlhs == 2) {
    plhs[1] = mxCreateDoubleMatrix(1, 1, mxREAL);
    *mxGetPr(plhs[1]) = mi;
  }
}

} // namespace

extern "C" ORVANE_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                          const mxArray* prhs[]) {
  // The host's error service may itself be a C++ exception (derived from std::exception on some
  // hosts), so only the call layer's faults are caught here, and each is raised through the host
  // once the try block is left and the call's storage released.
  orvane::CallError failure;
  try {
    gateway(nlhs, plhs, nrhs, prhs);
    return;
  } catch (const orvane::CallError& e) {
    failure = e;
  }
  mexErrMsgIdAndTxt(failure.id(), "%s", failure.what());
}
