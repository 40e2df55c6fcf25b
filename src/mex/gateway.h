// What every MEX function of orvane shares: the host's arrays as the call layer's requests, the
// cells as the host's arrays, and the one way a fault reaches the host.
#ifndef ORVANE_GATEWAY_H
#define ORVANE_GATEWAY_H

#include "call.h"
#include "mex.h"

// mexFunction is each MEX file's one export; everything else stays hidden.
#if defined(_WIN32)
#define ORVANE_EXPORT __declspec(dllexport)
#else
#define ORVANE_EXPORT __attribute__((visibility("default")))
#endif

namespace gateway {

// MATLAB's words for every message.
const orvane::Words kWords = orvane::Words::Matlab;

// Octave copies a MEX result when the call returns, so the process holds it twice for a moment;
// MATLAB is taken to do the same (unmeasured here), which at worst refuses a call whose result
// would have fitted once.
const int kResultCopies = 2;

// True for a real, full, double array.
bool real_full_double(const mxArray* a);

// The request of a design of P into K cells as orvane(P, K) reads them, once the classes of P
// and K are checked (orvane:badP, orvane:badK): P in place, K's first element, mi when nlhs is
// 2, and the host's interrupt.
orvane::Request design_request(const mxArray* P, const mxArray* K, int nlhs, orvane::Answer answer);

// The K x N quantizer of the cells a call found: Qstar(z, y) = 1 when output y lies in cell z.
mxArray* quantizer(const orvane::Call& call);

// A 1 x 1 double.
mxArray* scalar(double v);

// Runs body(nlhs, plhs, nrhs, prhs) and raises the fault it failed with through the host's error
// service, once the try block is left and the call's storage released: the host's error service
// may itself be a C++ exception, so only the call layer's faults are caught. An interrupt is
// first handed back to the host (host_hand_back_interrupt): Octave's answer ends the statement.
void run(void (*body)(int, mxArray*[], int, const mxArray*[]), int nlhs, mxArray* plhs[], int nrhs,
         const mxArray* prhs[]);

// ---- The MEX functions, each in its own file; a MEX file's mexFunction calls one ----

// [Qstar, mi] = orvane(P, K) (orvane.cpp).
void orvane(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
// [cells, mi] = orvane_cells(P, K) (orvane_cells.cpp).
void orvane_cells(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

} // namespace gateway

#endif
