// The MEX functions' shared part: arguments into requests, cells into arrays, faults to the host.
#include "gateway.h"

#include <cstddef>
#include <new>

#include "interrupt.h"

namespace gateway {

using orvane::Fault;

bool real_full_double(const mxArray* a) {
  return mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a);
}

// Writes *type only when it returns true. Sparse arrays are not refused here: their class is that
// of the stored values.
bool element_of(const mxArray* a, orvane::Element* type) {
  using orvane::Element;
  if (mxIsComplex(a)) return false;
  switch (mxGetClassID(a)) {
  case mxDOUBLE_CLASS:
    return *type = Element::Float64, true;
  case mxSINGLE_CLASS:
    return *type = Element::Float32, true;
  case mxINT8_CLASS:
    return *type = Element::Int8, true;
  case mxUINT8_CLASS:
    return *type = Element::UInt8, true;
  case mxINT16_CLASS:
    return *type = Element::Int16, true;
  case mxUINT16_CLASS:
    return *type = Element::UInt16, true;
  case mxINT32_CLASS:
    return *type = Element::Int32, true;
  case mxUINT32_CLASS:
    return *type = Element::UInt32, true;
  case mxINT64_CLASS:
    return *type = Element::Int64, true;
  case mxUINT64_CLASS:
    return *type = Element::UInt64, true;
  case mxLOGICAL_CLASS:
    return *type = Element::Bool, true;
  default:
    return false;
  }
}

orvane::Matrix matrix_of(const mxArray* a, orvane::Element type) {
  // Indexed by the enumerator's value, so a new element type needs its size at the same position.
  static const std::ptrdiff_t sizes[] = {8, 4, 1, 2, 4, 8, 1, 2, 4, 8, 1}; // in Element's order
  const std::ptrdiff_t size = sizes[(int)type];
  const std::size_t rows = mxGetM(a), cols = mxGetN(a);
  // Strides are in bytes and columns are contiguous: an int16 array of 3 rows steps 2 bytes to the
  // next row and 6 to the next column. For an array of more than two dimensions, mxGetN multiplies
  // the trailing ones, so the dimension count goes along to let the call layer refuse it.
  return orvane::Matrix{mxGetData(a),
                        type,
                        size,
                        (std::ptrdiff_t)(size * rows),
                        (std::size_t)mxGetNumberOfDimensions(a),
                        rows,
                        cols};
}

orvane::Request design_request(const mxArray* P, const mxArray* K, int nlhs,
                               orvane::Answer answer) {
  if (!real_full_double(P)) orvane::fail(Fault::PClass, kWords);
  if (!real_full_double(K)) orvane::fail(Fault::KClass, kWords);
  // Settled before K is read, since an empty array has no first element; k is then 0.0 and k_empty
  // tells it from a real zero.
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

// Turns the k + 1 cell boundaries into a k-by-n matrix of zeros and ones: row z is 1 for the
// outputs from cells[z] up to, not including, cells[z + 1]. With k = 2, n = 3 and boundaries 0, 1,
// 3, the ones land at q[0], q[3] and q[5].
mxArray* quantizer(const orvane::Call& call) {
  const int k = call.k(), n = call.n();
  // The host returns the matrix filled with zeros, so only the ones need writing.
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

// A null warning means there is nothing to report. The text goes through "%s" so that a percent
// sign in it is not taken as a format.
void warn(const orvane::CallError* warning) {
  if (warning) mexWarnMsgIdAndTxt(warning->id(), "%s", warning->what());
}

void run(void (*body)(int, mxArray*[], int, const mxArray*[]), int nlhs, mxArray* plhs[], int nrhs,
         const mxArray* prhs[]) {
  // Declared outside the try so that it outlives the handlers: the host's error call does not
  // return, so it is made only after the body's locals are unwound and the caught exception is
  // released.
  orvane::CallError failure;
  try {
    body(nlhs, plhs, nrhs, prhs);
    return;
  } catch (const orvane::CallError& e) {
    failure = e;
  } catch (const std::bad_alloc&) {
    // The gateway's own storage (a batch's requests, say): as the call layer's would end.
    failure = orvane::message(orvane::Fault::OutOfMemory, kWords);
  }
  // Octave's own answer to Ctrl-C, where it has one, ends the running statement as its own
  // functions' does; otherwise the interrupt is this call's error.
  if (failure.fault() == Fault::Interrupted) orvane::host_hand_back_interrupt();
  // Reached by every failure, and by an interrupt only if handing it back to the host returned.
  mexErrMsgIdAndTxt(failure.id(), "%s", failure.what());
}

} // namespace gateway
