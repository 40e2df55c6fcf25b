// The design's oracles: the information of a grouping, from the definition or added up as the
// search does, and the best of it over every split of the outputs into runs.
#ifndef ORVANE_SUPPORT_ORACLES_H
#define ORVANE_SUPPORT_ORACLES_H

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "design.h"

namespace oracle {

// Mutual information in bits of the grouping of p (column-major 2 x n) whose cell z holds
// outputs astar[z]..astar[z+1]-1, straight from the definition: log2, without the 1e-15 of each
// cell.
inline double information(const std::vector<double>& p, const std::vector<int>& astar) {
  double mi = 0.0;
  for (std::size_t z = 0; z + 1 < astar.size(); ++z) {
    double s0 = 0.0, s1 = 0.0;
    for (int y = astar[z]; y < astar[z + 1]; ++y) {
      s0 += p[2 * y];
      s1 += p[2 * y + 1];
    }
    const double t = s0 + s1;
    if (s0 > 0) mi += 0.5 * s0 * std::log2(2 * s0 / t);
    if (s1 > 0) mi += 0.5 * s1 * std::log2(2 * s1 / t);
  }
  return mi;
}

// The information of the same grouping of the channel's outputs as the search adds it up, to the
// bit: each cell by running sums over its outputs, its cost from orvane::cell_cost, the cells in
// order.
inline double searched_information(const orvane::Channel& ch, const std::vector<int>& astar) {
  double mi = 0.0;
  for (std::size_t z = 0; z + 1 < astar.size(); ++z) {
    double s0 = 0.0, s1 = 0.0;
    for (int y = astar[z]; y < astar[z + 1]; ++y) {
      s0 += ch.p[(std::size_t)y * ch.stride];
      s1 += ch.p[(std::size_t)y * ch.stride + 1];
    }
    mi += orvane::cell_cost(s0, s1);
  }
  return mi;
}

// The largest info(astar) over every split of n outputs into k nonempty runs (1 <= k <= n);
// a grouping whose information is NaN is passed over.
template <class Info> double best_split(int n, int k, Info info) {
  std::vector<int> astar(k + 1);
  astar[k] = n;
  for (int i = 0; i < k; ++i)
    astar[i] = i;
  double best = -std::numeric_limits<double>::infinity();
  while (true) {
    best = std::fmax(best, info(astar));
    // The inner boundaries astar[1..k-1] run through the increasing sequences in 1..n-1.
    int i = k - 1;
    while (i >= 1 && astar[i] == n - (k - i))
      --i;
    if (i < 1) break;
    ++astar[i];
    for (int j = i + 1; j < k; ++j)
      astar[j] = astar[j - 1] + 1;
  }
  return best;
}

// The best information, from the definition, over every split of the n outputs of p into k runs.
inline double exhaustive(const std::vector<double>& p, int n, int k) {
  return best_split(n, k, [&p](const std::vector<int>& astar) { return information(p, astar); });
}

} // namespace oracle

#endif
