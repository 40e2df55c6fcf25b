// The MEX gateway of orvane: [Qstar, mi] = orvane(P, K), the optimal K-cell quantizer of a channel.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>

#include "design.h"
#include "interrupt.h"
#include "machine.h"
#include "mex.h"
#include "mm_log.h"
#include "storage.h"
#include "team.h"

// The gateway is the plug-in's one export; everything else stays hidden.
#if defined(_WIN32)
#define ORVANE_EXPORT __declspec(dllexport)
#else
#define ORVANE_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// Bytes of storage below which a call is not checked against the process's limits.
const double kSmallCall = 64.0 * 1024 * 1024;

bool real_full_double(const mxArray* a) {
  return mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a);
}

// K as the 32-bit count of cells: truncated toward zero; above the 32-bit range it means at
// least N cells, below it none.
int cell_count(double k) {
  if (k >= 2147483648.0) return INT_MAX;
  if (k <= -2147483649.0) return INT_MIN;
  return (int)k;
}

// Every entry of the rows that are read must be a finite probability weight, and their sums must
// stay finite so that no cell cost overflows.
void check_channel(const mxArray* a) {
  const std::size_t rows = mxGetM(a), cols = mxGetN(a);
  const std::size_t used = rows < 2 ? rows : 2;
  const double* p = mxGetPr(a);
  double total = 0.0;
  for (std::size_t c = 0; c < cols; ++c)
    for (std::size_t r = 0; r < used; ++r) {
      const double v = p[c * rows + r];
      if (!(v >= 0.0) || std::isinf(v))
        mexErrMsgIdAndTxt("orvane:badP", "P must hold finite, nonnegative probabilities.");
      total += v;
    }
  if (!std::isfinite(2.0 * total))
    mexErrMsgIdAndTxt("orvane:badP", "The entries of P are too large: their sums overflow.");
}

// Refuses a call whose storage cannot fit in what the process can still take (physical memory,
// its control group's limit, its address-space and data limits), before any of it is taken: on
// a system that overcommits, the allocation would succeed and the host be killed once the
// tables are touched. The storage is the design path's, a scaled copy of the channel when it
// needs one, and the host's result array.
void check_size(int n, int k, std::uint64_t design, int scale) {
  const double cells = k < n ? k : n;
  const double need = (double)design + (scale != 0 ? 16.0 * n : 0.0) + 8.0 * cells * n + 8.0;
  // Reading the limits takes some hundreds of microseconds, more than a small design: a call
  // that small which still cannot be had ends in orvane:outOfMemory.
  if (need < kSmallCall) return;
  const orvane::MemoryLimit memory = orvane::available_memory();
  if (memory.bytes == UINT64_MAX) return;
  if (need > (double)memory.bytes)
    mexErrMsgIdAndTxt("orvane:tooLarge",
                      "This call needs %.0f bytes for N = %d and K = %d, more than the %.0f bytes "
                      "that %s leaves.",
                      need, n, k, (double)memory.bytes, memory.what);
}

// The call after its arguments were checked: the identity for K >= N, else the design on the path
// chosen for this channel; Qstar written straight into the host's array from the cells.
void run(int nlhs, mxArray* plhs[], const mxArray* prhs[], int K) {
  const double L = 1.0 / mm_log(2.0);
  const int N = (int)mxGetN(prhs[0]);
  const orvane::Channel ch{mxGetPr(prhs[0]), mxGetM(prhs[0]), N};
  double mi = 0.0;

  if (K >= N) {
    check_size(N, K, 0, 0);
    plhs[0] = mxCreateDoubleMatrix(N, N, mxREAL);
    double* q = mxGetPr(plhs[0]);
    for (int y = 0; y < N; ++y)
      q[(std::size_t)y * N + y] = 1.0;
    if (nlhs == 2) mi = orvane::identity_mi(ch, L);
  } else {
    const orvane::DesignPath& path = orvane::choose_path(ch, K);
    check_size(N, K, path.bytes(N, K), orvane::design_scale(ch));
    const orvane::Control control{orvane::host_interrupt_pending,
                                  orvane::default_threads(path, N, K)};
    orvane::Block<int> cells((std::size_t)K + 1);
    mi = orvane::design(cells.get(), ch, K, path, control, L);
    plhs[0] = mxCreateDoubleMatrix(K, N, mxREAL);
    double* q = mxGetPr(plhs[0]);
    for (int z = 0; z < K; ++z)
      for (int y = cells[z]; y < cells[z + 1]; ++y)
        q[(std::size_t)y * K + z] = 1.0;
  }
  if (nlhs == 2) {
    plhs[1] = mxCreateDoubleMatrix(1, 1, mxREAL);
    *mxGetPr(plhs[1]) = mi;
  }
}

} // namespace

extern "C" ORVANE_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                          const mxArray* prhs[]) {
  // Every check comes before anything is created, so a rejected call holds no storage.
  if (nrhs != 2) mexErrMsgTxt("Incorrect number of input args.");
  if (nlhs > 2) mexErrMsgIdAndTxt("orvane:tooManyOutputs", "orvane returns at most 2 results.");
  if (!real_full_double(prhs[0]))
    mexErrMsgIdAndTxt("orvane:badP", "P must be a real, full, double matrix.");
  if (!real_full_double(prhs[1]))
    mexErrMsgIdAndTxt("orvane:badK", "K must be a real, full, double scalar.");
  if (mxGetM(prhs[1]) == 0 || mxGetN(prhs[1]) == 0)
    mexErrMsgIdAndTxt("orvane:badK", "K must not be empty.");
  const double kd = mxGetPr(prhs[1])[0];
  if (std::isnan(kd)) mexErrMsgIdAndTxt("orvane:badK", "K must not be NaN.");
  if (mxGetNumberOfDimensions(prhs[0]) > 2)
    mexErrMsgIdAndTxt("orvane:badP", "P must be a 2-D matrix.");
  const std::size_t rows = mxGetM(prhs[0]), cols = mxGetN(prhs[0]);
  if (cols > INT_MAX) mexErrMsgIdAndTxt("orvane:badP", "P has more than 2147483647 columns.");
  const int K = cell_count(kd);
  const bool designs = K < (int)cols;
  if (designs && K < 1) mexErrMsgIdAndTxt("orvane:badK", "K must be at least 1.");
  if (rows < 2 && (designs || nlhs == 2))
    mexErrMsgIdAndTxt("orvane:badP", "P must have 2 rows, one for each input.");
  check_channel(prhs[0]);

  // The host's error service may itself be a C++ exception (derived from std::runtime_error on
  // some hosts), so only the standard library's own failures are caught here, and they are
  // raised through the host after the try block is left.
  char failure[200] = {0};
  const char* id = "orvane:outOfMemory";
  try {
    run(nlhs, plhs, prhs, K);
    return;
  } catch (const orvane::Interrupted& e) {
    id = "orvane:interrupted";
    std::snprintf(failure, sizeof failure, "%s", e.what());
  } catch (const std::bad_alloc&) {
    std::snprintf(failure, sizeof failure, "Out of memory.");
  } catch (const std::system_error& e) {
    id = "orvane:internal";
    std::snprintf(failure, sizeof failure, "%s", e.what());
  } catch (const std::logic_error& e) {
    id = "orvane:internal";
    std::snprintf(failure, sizeof failure, "%s", e.what());
  }
  mexErrMsgIdAndTxt(id, "%s", failure);
}
