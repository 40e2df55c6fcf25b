// The MEX gateway of orvane_info: mi = orvane_info(P, Q_or_cells, prior), I(X;Z) of a grouping of
// a channel's outputs for an input prior, free of cancellation. It only converts: the host's
// arrays into a request, the faults into the host's errors, the information into a scalar.
#include "gateway.h"

namespace {

using orvane::Fault;

void info_call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs < 2 || nrhs > 3)
    orvane::fail(Fault::ArgumentList, gateway::kWords, "orvane_info",
                 "two or three arguments: P, the grouping and, if not equally likely, the prior");
  if (nlhs > 1) orvane::fail(Fault::ResultCount, gateway::kWords, "orvane_info", 1);
  const mxArray* P = prhs[0];
  const mxArray* G = prhs[1];
  if (!gateway::real_full_double(P)) orvane::fail(Fault::PClass, gateway::kWords);
  orvane::Element type = orvane::Element::Float64;
  if (!gateway::element_of(G, &type) || mxIsSparse(G) ||
      (type != orvane::Element::Float64 && type != orvane::Element::Bool))
    orvane::fail(Fault::GroupingClass, gateway::kWords);
  double prior[2] = {0.5, 0.5};
  bool has_prior = false;
  if (nrhs == 3 && !(mxGetM(prhs[2]) == 0 || mxGetN(prhs[2]) == 0)) {
    const mxArray* p = prhs[2];
    if (!gateway::real_full_double(p) || mxGetM(p) * mxGetN(p) != 2 ||
        mxGetNumberOfDimensions(p) != 2)
      orvane::fail(Fault::PriorClass, gateway::kWords);
    prior[0] = mxGetPr(p)[0];
    prior[1] = mxGetPr(p)[1];
    has_prior = true;
  }
  orvane::InformationRequest request{};
  request.P = gateway::matrix_of(P, orvane::Element::Float64);
  request.grouping = gateway::matrix_of(G, type);
  request.form = orvane::Form::Either;
  request.base = 1;
  request.rows = 0;
  request.prior = has_prior ? prior : nullptr;
  request.words = gateway::kWords;
  // The warning once the call's storage is released: a host may turn it into an error.
  orvane::CallError warning;
  bool warns = false;
  double mi = 0.0;
  {
    const orvane::InformationCall call(request);
    if (call.warning()) warning = *call.warning(), warns = true;
    mi = call.run();
  }
  if (warns) gateway::warn(&warning);
  plhs[0] = gateway::scalar(mi);
}

} // namespace

void gateway::orvane_info(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  gateway::run(info_call, nlhs, plhs, nrhs, prhs);
}
