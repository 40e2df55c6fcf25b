// The design unit's seam: which path designs a channel, the scaling of small and large channels,
// and the information of the cells a path chose.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF // as the build asks of every compiler; GCC takes -ffp-contract=off
#endif
#include "design.h"

#include <cmath>

#include "kernels.h"
#include "machine.h"
#include "mm_log.h"
#include "storage.h"

namespace orvane {

double cell_cost(double s0, double s1, double L) {
  const double total = s0 + s1;
  const double a0 = (s0 * L) * mm_log((2.0 * s0) / total);
  const double a1 = (s1 * L) * mm_log((2.0 * s1) / total);
  return (finite_or_0(a0) + finite_or_0(a1)) * 0.5 + 1e-15;
}

double cells_mi(const Channel& ch, const int* cells, int k, double L) {
  double mi = 0.0;
  for (int z = 0; z < k; ++z) {
    double s0 = 0.0, s1 = 0.0;
    for (int y = cells[z]; y < cells[z + 1]; ++y) {
      s0 += ch.p[(std::size_t)y * ch.stride];
      s1 += ch.p[(std::size_t)y * ch.stride + 1];
    }
    mi += cell_cost(s0, s1, L);
  }
  return mi;
}

double identity_mi(const Channel& ch, double L) {
  double mi = 0.0;
  for (int y = 0; y < ch.n; ++y)
    mi += cell_cost(ch.p[(std::size_t)y * ch.stride], ch.p[(std::size_t)y * ch.stride + 1], L);
  return mi;
}

const DesignPath& path_for(int n, int k, bool in_order) {
  if (!in_order) return table_path;
  // On one thread (penalty_bench, its crossover table): the monotone path computes some
  // rows (1 + (k - 2) log2 rows) candidates for its layers and (n / k) log2 rows for the last
  // layer's spine, about 9.5 ns each; the penalty path takes some 250 ns per output where the
  // cells are widest, 26 such candidates, and eight times that for k beyond n / 2, where I*(k)
  // flattens out and its search takes more probes. The layered path keeps k = 2, k = 3 up to
  // n = 10^4 or so, k = 4 up to about 1000, and k so near n that its layers have few rows.
  // Exact arithmetic only, so the choice is the same on every platform.
  const double rows = (double)n - k + 1;
  double log2 = 1.0;
  for (double r = rows; r >= 2.0; r /= 2.0)
    log2 += 1.0;
  const double layered = rows * (1.0 + (k - 2.0) * log2) + (double)n / k * log2;
  const double penalty = (2.0 * k > n ? 208.0 : 26.0) * n;
  return layered <= penalty ? monotone_path : penalty_path;
}

const DesignPath& choose_path(const Channel& ch, int k) {
  return path_for(ch.n, k, in_likelihood_ratio_order(ch));
}

int default_threads(const DesignPath& path, int n, int k) {
  if (path.threads(n, k, 1 << 20) <= 1) return 1;
  return fair_threads(path.threads(n, k, call_threads()));
}

int design_scale(const Channel& ch) {
  // Every cell cost carries 1e-15: on a channel of total weight near 1 that is far below the
  // costs' own rounding, but on one of total 1e-30 it outweighs them, and on one whose weight
  // sits in outputs that tell nothing (equal in both rows) it can outweigh the others. Inside
  // the range the channel is designed as given, bit for bit as it always was.
  double total = 0.0;
  for (int y = 0; y < ch.n; ++y)
    total += ch.p[(std::size_t)y * ch.stride] + ch.p[(std::size_t)y * ch.stride + 1];
  if (!(total > 0.0) || (total >= 0x1p-10 && total <= 0x1p10)) return 0;
  int e = 0;
  std::frexp(total, &e); // total = f 2^e, f in [0.5, 1)
  return -e;
}

double design(int* cells, const Channel& ch, int k, const DesignPath& path, const Control& control,
              double L) {
  const int e = design_scale(ch);
  if (e == 0) {
    path.search(cells, ch, k, control, L, 1e-15);
  } else {
    Block<double> scaled(2 * (std::size_t)ch.n);
    for (int y = 0; y < ch.n; ++y) {
      scaled[2 * (std::size_t)y] = std::ldexp(ch.p[(std::size_t)y * ch.stride], e);
      scaled[2 * (std::size_t)y + 1] = std::ldexp(ch.p[(std::size_t)y * ch.stride + 1], e);
    }
    path.search(cells, Channel{scaled.get(), 2, ch.n}, k, control, L, 0.0);
  }
  return cells_mi(ch, cells, k, L);
}

} // namespace orvane
