// The MEX gateway of orvane: [Qstar, mi] = orvane(P, K), the optimal K-cell quantizer of a channel.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>

#include "design.h"
#include "machine.h"
#include "mex.h"
#include "mmatrix.h"

// The gateway is the plug-in's one export; everything else stays hidden.
#if defined(_WIN32)
#define ORVANE_EXPORT __declspec(dllexport)
#else
#define ORVANE_EXPORT __attribute__((visibility("default")))
#endif

namespace {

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
// tables are touched. The storage is the design's, the copy of P and the host's result array.
void check_size(std::size_t rows, int n, int k) {
  const orvane::MemoryLimit memory = orvane::available_memory();
  if (memory.bytes == UINT64_MAX) return;
  const double cells = k < n ? k : n;
  const double need = (double)orvane::design_bytes(n, k) + 8.0 * ((double)rows * n + cells * n);
  if (need > (double)memory.bytes)
    mexErrMsgIdAndTxt("orvane:tooLarge",
                      "This call needs %.0f bytes for N = %d and K = %d, more than the %.0f bytes "
                      "that %s leaves.",
                      need, n, k, (double)memory.bytes, memory.what);
}

// The call after its arguments were checked: conversion, design, results, release.
void run(int nlhs, mxArray* plhs[], const mxArray* prhs[]) {
  const double L = 1.0 / mm_log(2.0);
  Matrix* mi = matrix("mi", 1, 1);
  Matrix* P = matlab_to_matrix(prhs[0]);
  Matrix* Kr = matlab_to_matrix(prhs[1]);
  const int N = P->cols;
  const int K = cell_count(Kr->data[0]);

  if (K >= N) {
    Matrix* Qstar = matrix("Qstar", N, N);
    for (int y = 0; y < N; ++y) Qstar->colptr[y][y] = 1.0;
    plhs[0] = matrix_to_matlab(Qstar);
    if (nlhs == 2) {
      mi->data[0] = orvane::identity_mi(P->data, P->rows, N, L);
      plhs[1] = matrix_to_matlab(mi);
    }
    matrix_free(mi);
    if (Qstar->isinit) matrix_free(Qstar);
    matrix_free(Kr);
    matrix_free(P);
    return;
  }

  // g holds the rows of the cost table the search is working on, not the whole table.
  Matrix* g = matrix("g", N, orvane::cost_rows_held(N, K));
  Matrix* S = matrix("S", N, K);
  Matrix* h = matrix("h", N, K);
  orvane::design(S->data, h->data, g->data, P->data, P->rows, N, K, L,
                 orvane::design_threads(N, K));
  Matrix* astar = matrix("astar", 1, K + 1);
  orvane::backtrack(astar->data, h->data, N, K);
  Matrix* Qstar = matrix("Qstar", K, N);
  for (int z = 0; z < K; ++z)
    for (int y = (int)astar->data[z]; y < (int)astar->data[z + 1]; ++y) Qstar->colptr[y][z] = 1.0;
  mi->data[0] = S->colptr[K - 1][N - 1];
  plhs[0] = matrix_to_matlab(Qstar);
  if (nlhs == 2) plhs[1] = matrix_to_matlab(mi);

  matrix_free(mi);
  matrix_free(g);
  matrix_free(Qstar);
  matrix_free(astar);
  matrix_free(h);
  matrix_free(S);
  matrix_free(Kr);
  matrix_free(P);
}

}  // namespace

extern "C" ORVANE_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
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
  const std::size_t rows = mxGetM(prhs[0]), cols = mxGetN(prhs[0]);
  if (cols > INT_MAX) mexErrMsgIdAndTxt("orvane:badP", "P has more than 2147483647 columns.");
  const int K = cell_count(kd);
  const bool designs = K < (int)cols;
  if (designs && K < 1) mexErrMsgIdAndTxt("orvane:badK", "K must be at least 1.");
  if (rows < 2 && (designs || nlhs == 2))
    mexErrMsgIdAndTxt("orvane:badP", "P must have 2 rows, one for each input.");
  check_channel(prhs[0]);
  check_size(rows, (int)cols, K);

  // The host's error service may itself be a C++ exception (derived from std::runtime_error on
  // some hosts), so only the standard library's own failures are caught here, and they are
  // raised through the host after the try block is left.
  char failure[200] = {0};
  const char* id = "orvane:outOfMemory";
  try {
    run(nlhs, plhs, prhs);
    return;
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
