// The MEX gateway of orvane_sort: [Ps, order] = orvane_sort(P), the outputs of a channel in
// likelihood-ratio order, compared exactly. It only converts: the host's array (any real numeric
// or logical class, full or sparse) into a sort request, the faults into the host's errors, the
// order into Ps (full double, every row) and order (1-based doubles).
#include "gateway.h"

namespace {

using orvane::Fault;

void sort_call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs != 1)
    orvane::fail(Fault::ArgumentList, gateway::kWords, "orvane_sort", "one argument, P");
  if (nlhs > 2) orvane::fail(Fault::ResultCount, gateway::kWords, "orvane_sort", 2);
  const mxArray* P = prhs[0];
  orvane::Element type = orvane::Element::Float64;
  if (!gateway::element_of(P, &type)) orvane::fail(Fault::SortPClass, gateway::kWords);
  orvane::SortRequest request{};
  request.P = gateway::matrix_of(P, type);
  // A sparse array's stored values are a column of them; its starts and rows are mwIndex.
  orvane::Sparse sparse{};
  if (mxIsSparse(P)) {
    sparse = orvane::Sparse{mxGetJc(P), mxGetIr(P), (int)sizeof(mwIndex)};
    request.sparse = &sparse;
  }
  request.copies = gateway::kResultCopies;
  request.words = gateway::kWords;
  orvane::SortCall call(request);
  call.run();
  const int n = call.n();
  plhs[0] = mxCreateDoubleMatrix((int)call.rows(), n, mxREAL);
  call.sorted(mxGetPr(plhs[0]));
  if (nlhs == 2) {
    plhs[1] = mxCreateDoubleMatrix(1, n, mxREAL);
    double* order = mxGetPr(plhs[1]);
    for (int c = 0; c < n; ++c)
      order[c] = call.order()[c] + 1.0;
  }
}

} // namespace

void gateway::orvane_sort(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  gateway::run(sort_call, nlhs, plhs, nrhs, prhs);
}
