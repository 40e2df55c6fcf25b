// A plain row-maxima (SMAWK) design on prefix sums, single-threaded, with the platform's
// logarithm: the reference the monotone path is measured against.
#ifndef ORVANE_BENCH_SMAWK_H
#define ORVANE_BENCH_SMAWK_H

#include <cmath>
#include <vector>

namespace smawk {

// The design of n outputs (p[2y], p[2y+1]) in likelihood-ratio order into k cells: the k + 1
// boundaries and the best total cost. Each layer's row maxima by SMAWK over columns l <= t.
class Design {
public:
  Design(const double* p, int n, int k, double L) : n_(n), k_(k), L_(L) {
    for (int x = 0; x < 2; ++x) {
      hi_[x].assign(n + 1, 0.0);
      lo_[x].assign(n + 1, 0.0);
      double h = 0.0, l = 0.0;
      for (int y = 0; y < n; ++y) { // double-double: the sums of late single outputs stay exact
        const double v = p[2 * y + x], s = h + v, b = s - h;
        const double e = (h - (s - b)) + (v - b), t = l + e;
        h = s + t;
        l = t - (h - s);
        hi_[x][y + 1] = h;
        lo_[x][y + 1] = l;
      }
    }
  }

  std::vector<int> run(double* mi) {
    const int rows = n_ - k_ + 1;
    std::vector<double> prev(rows), cur(rows);
    std::vector<std::vector<int>> arg(k_, std::vector<int>(rows));
    for (int t = 0; t < rows; ++t)
      prev[t] = cost(0, t + 1);
    for (int z = 1; z < k_; ++z) {
      prev_ = prev.data();
      z_ = z;
      std::vector<int> r(rows), c(rows);
      for (int i = 0; i < rows; ++i)
        r[i] = c[i] = z + i;
      result_ = arg[z].data();
      solve(r, c);
      for (int i = 0; i < rows; ++i)
        cur[i] = value(z + i, result_[i]);
      prev.swap(cur);
    }
    *mi = prev[rows - 1];
    std::vector<int> cells(k_ + 1);
    cells[k_] = n_;
    for (int z = k_ - 1; z >= 1; --z)
      cells[z] = arg[z][cells[z + 1] - 1 - z];
    return cells;
  }

private:
  double sum(int x, int a, int b) const {
    const double s = hi_[x][b] - hi_[x][a], bb = s - hi_[x][b];
    const double e = (hi_[x][b] - (s - bb)) + (-hi_[x][a] - bb);
    const double d = s + (e + (lo_[x][b] - lo_[x][a]));
    return d > 0.0 ? d : 0.0;
  }
  double cost(int a, int b) const {
    const double s0 = sum(0, a, b), s1 = sum(1, a, b), t = s0 + s1;
    double a0 = (s0 * L_) * std::log((2.0 * s0) / t), a1 = (s1 * L_) * std::log((2.0 * s1) / t);
    if (!std::isfinite(a0)) a0 = 0.0;
    if (!std::isfinite(a1)) a1 = 0.0;
    return (a0 + a1) * 0.5 + 1e-15;
  }
  // The candidate of first output l for the last output t of cell z.
  double value(int t, int l) const { return prev_[l - 1 - (z_ - 1)] + cost(l, t + 1); }
  // Column b beats column a < b at row t: valid (b <= t) and strictly greater.
  bool beats(int t, int a, int b) const { return b <= t && value(t, b) > value(t, a); }

  void solve(const std::vector<int>& rows, const std::vector<int>& cols) {
    if (rows.empty()) return;
    std::vector<int> kept;
    for (int c : cols) {
      while (!kept.empty() && beats(rows[kept.size() - 1], kept.back(), c))
        kept.pop_back();
      if (kept.size() < rows.size()) kept.push_back(c);
    }
    std::vector<int> odd;
    for (std::size_t i = 1; i < rows.size(); i += 2)
      odd.push_back(rows[i]);
    solve(odd, kept);
    std::size_t j = 0;
    for (std::size_t i = 0; i < rows.size(); i += 2) {
      const int t = rows[i];
      const int last = i + 1 < rows.size() ? result_[rows[i + 1] - z_] : kept.back();
      int best = kept[j];
      while (kept[j] != last) {
        ++j;
        if (beats(t, best, kept[j])) best = kept[j];
      }
      result_[t - z_] = best;
    }
  }

  int n_, k_;
  double L_;
  std::vector<double> hi_[2], lo_[2];
  const double* prev_ = nullptr;
  int z_ = 0;
  int* result_ = nullptr;
};

} // namespace smawk

#endif
