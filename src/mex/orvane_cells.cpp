// The MEX gateway of orvane_cells: [cells, mi] = orvane_cells(P, K), orvane's design answered by
// its K + 1 cell boundaries, 1-based, with no dense Qstar.
#include "gateway.h"

namespace {

using orvane::Fault;

void cells_call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs != 2) orvane::fail(Fault::ArgumentCount, gateway::kWords);
  if (nlhs > 2) orvane::fail(Fault::ResultCount, gateway::kWords, "orvane_cells", 2);
  orvane::Call call(gateway::design_request(prhs[0], prhs[1], nlhs, orvane::Answer::Cells));
  gateway::warn(call.warning());
  const double mi = call.run();
  // cells(z) is the first output of cell z and cells(K + 1) = N + 1, as Octave indexes.
  const int k = call.k();
  plhs[0] = mxCreateDoubleMatrix(1, k + 1, mxREAL);
  double* b = mxGetPr(plhs[0]);
  for (int z = 0; z <= k; ++z)
    b[z] = call.cells()[z] + 1.0;
  if (nlhs == 2) plhs[1] = gateway::scalar(mi);
}

} // namespace

void gateway::orvane_cells(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  gateway::run(cells_call, nlhs, plhs, nrhs, prhs);
}
