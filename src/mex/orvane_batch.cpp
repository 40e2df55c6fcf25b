// The MEX gateway of orvane_batch: [Qs, mis] = orvane_batch(Ps, K), the designs of many channels
// at once, each as orvane(Ps{i}, K(i)) gives it.
#include <cstddef>
#include <cstdio>

#include "gateway.h"

namespace {

using orvane::Fault;

// Builds a request for every cell first, so a bad channel fails before the batch exists, and
// creates the host's arrays only after the run.
void batch_call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs != 2) orvane::fail(Fault::ArgumentCount, gateway::kWords);
  if (nlhs > 2) orvane::fail(Fault::ResultCount, gateway::kWords, "orvane_batch", 2);
  const mxArray *Ps = prhs[0], *K = prhs[1];
  if (!mxIsCell(Ps)) orvane::fail(Fault::BatchClass, gateway::kWords);
  if (!gateway::real_full_double(K)) orvane::fail(Fault::KClass, gateway::kWords);
  const std::size_t count = mxGetNumberOfElements(Ps), ks = mxGetNumberOfElements(K);
  // K is one count for all channels or one per channel; with an empty Ps, K may be a scalar or
  // empty.
  if (ks != 1 && ks != count) orvane::fail(Fault::BatchCounts, gateway::kWords, count);
  orvane::Block<orvane::Request> requests(count);
  for (std::size_t i = 0; i < count; ++i) {
    const mxArray* P = mxGetCell(Ps, (int)i);
    // The missing-cell fault is raised inside the try as well, so it too passes through fail_in
    // with its index i.
    try {
      if (!P) orvane::fail(Fault::PClass, gateway::kWords); // a cell never set
      requests[i] = gateway::design_request(P, K, nlhs, orvane::Answer::Quantizer);
    } catch (const orvane::CallError& e) {
      orvane::fail_in(e, i, gateway::kWords);
    }
    // Replaces the k that design_request took from K's first element: with K = [2 3 4], i = 2 gets
    // 4; a scalar K serves every i.
    requests[i].k = mxGetPr(K)[ks == 1 ? 0 : i];
  }
  orvane::Batch batch(requests.get(), count, 0);
  for (std::size_t i = 0; i < count; ++i)
    if (const orvane::CallError* w = batch.call(i).warning()) {
      // Room for the longest text: 3 + 20 digits + 3 + 360 + the terminator = 387 bytes.
      char text[400];
      std::snprintf(text, sizeof text, "Ps{%zu}: %.360s", i + 1, w->what());
      const orvane::CallError named(w->fault(), text);
      gateway::warn(&named);
    }
  orvane::Block<double> mis(count);
  batch.run(mis.get());
  // mxGetN multiplies all dimensions after the first, so a 2 x 3 x 4 Ps gives 2 x 12 results,
  // still 24 in the same linear order.
  const int m = (int)mxGetM(Ps), n = (int)mxGetN(Ps);
  plhs[0] = mxCreateCellMatrix(m, n);
  for (std::size_t i = 0; i < count; ++i)
    mxSetCell(plhs[0], (int)i, gateway::quantizer(batch.call(i)));
  if (nlhs == 2) {
    plhs[1] = mxCreateDoubleMatrix(m, n, mxREAL);
    for (std::size_t i = 0; i < count; ++i)
      mxGetPr(plhs[1])[i] = mis[i];
  }
}

} // namespace

void gateway::orvane_batch(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  gateway::run(batch_call, nlhs, plhs, nrhs, prhs);
}
