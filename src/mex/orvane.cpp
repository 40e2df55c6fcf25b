// The MEX gateway of orvane: [Qstar, mi] = orvane(P, K), the optimal K-cell quantizer of a channel.
// It only converts: the host's arrays into a request, the call layer's faults into the host's
// errors, the cells into Qstar.
#include "gateway.h"

namespace {

using orvane::Fault;

// The argument and result counts, then the call layer's checks and design; Qstar and mi into the
// host's arrays. Every check comes before anything is created, so a rejected call holds no
// storage.
void orvane_call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs != 2) orvane::fail(Fault::ArgumentCount, gateway::kWords);
  if (nlhs > 2) orvane::fail(Fault::ResultCount, gateway::kWords, "orvane", 2);
  orvane::Call call(gateway::design_request(prhs[0], prhs[1], nlhs, orvane::Answer::Quantizer));
  gateway::warn(call.warning());
  const double mi = call.run();
  plhs[0] = gateway::quantizer(call);
  if (nlhs == 2) plhs[1] = gateway::scalar(mi);
}

} // namespace

void gateway::orvane(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  gateway::run(orvane_call, nlhs, plhs, nrhs, prhs);
}
