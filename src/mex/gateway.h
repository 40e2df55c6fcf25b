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

// The element type of a real array of numbers or logicals; false for any other class.
bool element_of(const mxArray* a, orvane::Element* type);

// A full array as the call layer reads it: element (r, c) of its first page, and its dimensions.
orvane::Matrix matrix_of(const mxArray* a, orvane::Element type);

// The request of a design of P into K cells as orvane(P, K) reads them, once the classes of P
// and K are checked (orvane:badP, orvane:badK): P in place, K's first element, mi when nlhs is
// 2, and the host's interrupt.
orvane::Request design_request(const mxArray* P, const mxArray* K, int nlhs, orvane::Answer answer);

// The K x N quantizer of the cells a call found: Qstar(z, y) = 1 when output y lies in cell z.
mxArray* quantizer(const orvane::Call& call);

// A 1 x 1 double.
mxArray* scalar(double v);

// Raises the call's warning, when there is one, through the host's warning service. Called before
// the design, while the call holds no storage: a host may turn the warning into an error.
void warn(const orvane::CallError* warning);

// Runs body(nlhs, plhs, nrhs, prhs) and raises the fault it failed with through the host's error
// service, once the try block is left and the call's storage released: the host's error service
// may itself be a C++ exception, so only the call layer's faults are caught, and std::bad_alloc
// (orvane:outOfMemory), which no host's error service is. An interrupt is first handed back to
// the host (host_hand_back_interrupt): Octave's answer ends the statement.
void run(void (*body)(int, mxArray*[], int, const mxArray*[]), int nlhs, mxArray* plhs[], int nrhs,
         const mxArray* prhs[]);

// ---- The MEX functions, each in its own file; a MEX file's mexFunction calls one ----

// [Qstar, mi] = orvane(P, K) (orvane.cpp).
void orvane(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
// [cells, mi] = orvane_cells(P, K) (orvane_cells.cpp).
void orvane_cells(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
// [Qs, mis] = orvane_batch(Ps, K) (orvane_batch.cpp).
void orvane_batch(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
// [mi_k, cells] = orvane_curve(P, Kmax) (orvane_curve.cpp).
void orvane_curve(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
// [Ps, order] = orvane_sort(P) (orvane_sort.cpp).
void orvane_sort(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
// mi = orvane_info(P, Q_or_cells, prior) (orvane_info.cpp).
void orvane_info(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

} // namespace gateway

#endif
