// The MEX gateway of orvane_curve: [mi_k, cells] = orvane_curve(P, Kmax), the best information of
// every count of cells up to Kmax from one search, and on request the boundaries of each.
#include <cstddef>

#include "gateway.h"

namespace {

using orvane::Fault;

void curve_call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs != 2) orvane::fail(Fault::ArgumentCount, gateway::kWords);
  if (nlhs > 2) orvane::fail(Fault::ResultCount, gateway::kWords, "orvane_curve", 2);
  const orvane::Answer answer = nlhs == 2 ? orvane::Answer::CurveCells : orvane::Answer::Curve;
  orvane::Request request = gateway::design_request(prhs[0], prhs[1], nlhs, answer);
  request.mi = true;
  orvane::Call call(request);
  gateway::warn(call.warning());
  call.run();
  const int kmax = call.k();
  plhs[0] = mxCreateDoubleMatrix(1, kmax, mxREAL);
  for (int k = 0; k < kmax; ++k)
    mxGetPr(plhs[0])[k] = call.values()[k];
  if (nlhs < 2) return;
  // cells{k}(z) is the first output of cell z of the best k cells, cells{k}(k + 1) = N + 1.
  plhs[1] = mxCreateCellMatrix(1, kmax);
  orvane::Block<int> b((std::size_t)kmax + (std::size_t)call.n() + 2);
  for (int k = 1; k <= kmax; ++k) {
    call.curve_cells(b.get(), k);
    const int count = k < call.n() ? k : call.n();
    mxArray* c = mxCreateDoubleMatrix(1, count + 1, mxREAL);
    for (int z = 0; z <= count; ++z)
      mxGetPr(c)[z] = b[(std::size_t)z] + 1.0;
    mxSetCell(plhs[1], k - 1, c);
  }
}

} // namespace

void gateway::orvane_curve(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  gateway::run(curve_call, nlhs, plhs, nrhs, prhs);
}
