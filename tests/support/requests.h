// Requests of the call layer for the tests and benchmarks' channels, column-major 2 x n doubles.
#ifndef ORVANE_SUPPORT_REQUESTS_H
#define ORVANE_SUPPORT_REQUESTS_H

#include <vector>

#include "call.h"

namespace requests {

// The design of p into k cells answered by its cells, with mi, held once, in the given words.
inline orvane::Request cells(const std::vector<double>& p, double k,
                             orvane::Words words = orvane::Words::Python) {
  orvane::Request r{};
  r.P = orvane::Matrix{p.data(), orvane::Element::Float64, 8, 16, 2, 2, p.size() / 2};
  r.k = k;
  r.mi = true;
  r.answer = orvane::Answer::Cells;
  r.copies = 1;
  r.words = words;
  return r;
}

} // namespace requests

#endif
