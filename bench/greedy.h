// A greedy adjacent merge, the heuristic the penalty path is measured against: from one cell per
// output, repeatedly merge the two adjacent cells whose merging loses least information, until K
// cells are left. A heap of the adjacent pairs, O(N log N); cell costs as the plug-in defines
// them (its logarithm, the 1e-15 of each cell), so its information compares with the designs'.
#ifndef ORVANE_BENCH_GREEDY_H
#define ORVANE_BENCH_GREEDY_H

#include <queue>
#include <vector>

#include "design.h"

namespace greedy {

// The K + 1 boundaries of the greedy grouping of the n outputs (p[2y], p[2y+1]) into k cells.
inline std::vector<int> design(const double* p, int n, int k) {
  struct Cell {
    double s0, s1, cost;
    int prev, next, version; // version: bumped whenever the cell changes
  };
  // The merge of cell `left` with the one after it, valid while both have these versions.
  struct Pair {
    double loss, merged;
    int left, version, next_version;
    bool operator<(const Pair& o) const {
      return loss > o.loss || (loss == o.loss && left > o.left);
    }
  };
  std::vector<Cell> cells((std::size_t)n);
  for (int y = 0; y < n; ++y)
    cells[y] = Cell{p[2 * y], p[2 * y + 1],           orvane::cell_cost(p[2 * y], p[2 * y + 1]),
                    y - 1,    y + 1 < n ? y + 1 : -1, 0};
  std::vector<Pair> store;
  store.reserve(2 * (std::size_t)n);
  std::priority_queue<Pair> heap(std::less<Pair>(), std::move(store));
  auto offer = [&](int a) {
    const int b = cells[a].next;
    if (b < 0) return;
    const double merged = orvane::cell_cost(cells[a].s0 + cells[b].s0, cells[a].s1 + cells[b].s1);
    heap.push(Pair{(cells[a].cost + cells[b].cost) - merged, merged, a, cells[a].version,
                   cells[b].version});
  };
  for (int y = 0; y + 1 < n; ++y)
    offer(y);
  for (int left = n; left > k;) {
    const Pair top = heap.top();
    heap.pop();
    Cell& a = cells[top.left];
    if (a.version != top.version || a.next < 0 || cells[a.next].version != top.next_version)
      continue; // a cell of the pair has changed since
    Cell& b = cells[a.next];
    a.s0 += b.s0;
    a.s1 += b.s1;
    a.cost = top.merged;
    a.next = b.next;
    if (b.next >= 0) cells[b.next].prev = top.left;
    ++a.version;
    ++b.version;
    b.next = -2; // merged away
    --left;
    if (a.prev >= 0) offer(a.prev);
    offer(top.left);
  }
  std::vector<int> bounds;
  for (int y = 0; y >= 0; y = cells[y].next)
    bounds.push_back(y);
  bounds.push_back(n);
  return bounds;
}

} // namespace greedy

#endif
