// The design's oracles, straight from the definition: the information of a grouping and the best
// over every split of the outputs into runs.
#ifndef ORVANE_UNIT_ORACLES_H
#define ORVANE_UNIT_ORACLES_H

#include <algorithm>
#include <cmath>
#include <vector>

namespace oracle {

// Mutual information in bits of the grouping of p (column-major 2 x n) whose cell z holds
// outputs astar[z]..astar[z+1]-1, without the 1e-15 of each cell.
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

// The best information over every split of the n outputs of p into k runs.
inline double exhaustive(const std::vector<double>& p, int n, int k) {
  std::vector<int> astar(k + 1);
  astar[0] = 0;
  astar[k] = n;
  double best = -1.0;
  // The k-1 inner boundaries as an increasing sequence in 1..n-1.
  std::vector<int> b(k - 1);
  for (int i = 0; i < k - 1; ++i)
    b[i] = i + 1;
  while (true) {
    for (int i = 0; i < k - 1; ++i)
      astar[i + 1] = b[i];
    best = std::max(best, information(p, astar));
    int i = k - 2;
    while (i >= 0 && b[i] == n - 1 - (k - 2 - i))
      --i;
    if (i < 0) break;
    ++b[i];
    for (int j = i + 1; j < k - 1; ++j)
      b[j] = b[j - 1] + 1;
  }
  return best;
}

} // namespace oracle

#endif
