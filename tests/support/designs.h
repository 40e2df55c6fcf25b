// Designs of the tests' channels (column-major 2 x n doubles) on one path, with their cells.
#ifndef ORVANE_SUPPORT_DESIGNS_H
#define ORVANE_SUPPORT_DESIGNS_H

#include <vector>

#include "design.h"

namespace designs {

// p as a channel.
inline orvane::Channel of(const std::vector<double>& p) {
  return orvane::Channel{p.data(), 2, (int)(p.size() / 2)};
}

// A design's boundaries and mi.
struct Result {
  std::vector<int> cells;
  double mi;
};

// The design of p into k cells on the given path, on `threads`.
inline Result design(const std::vector<double>& p, int k, const orvane::DesignPath& path,
                     int threads = 1) {
  Result r{std::vector<int>((std::size_t)k + 1), 0.0};
  r.mi = orvane::design(r.cells.data(), of(p), k, path, orvane::Control{nullptr, threads});
  return r;
}

} // namespace designs

#endif
