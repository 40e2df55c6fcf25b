// The design of a channel on a path: the scaling of small and large channels, and the information
// of the cells a path chose.
#include "kernels.h"

#include <cmath>

#include "design.h"
#include "mm_log.h"
#include "storage.h"

namespace orvane {

double cell_cost(double s0, double s1) {
  const double L = bits_per_nat();
  const double total = s0 + s1;
  const double a0 = (s0 * L) * mm_log((2.0 * s0) / total);
  const double a1 = (s1 * L) * mm_log((2.0 * s1) / total);
  return (finite_or_0(a0) + finite_or_0(a1)) * 0.5 + 1e-15;
}

double cells_mi(const Channel& ch, const int* cells, int k) {
  double mi = 0.0;
  for (int z = 0; z < k; ++z) {
    double s0 = 0.0, s1 = 0.0;
    for (int y = cells[z]; y < cells[z + 1]; ++y) {
      s0 += ch.p[(std::size_t)y * ch.stride];
      s1 += ch.p[(std::size_t)y * ch.stride + 1];
    }
    mi += cell_cost(s0, s1);
  }
  return mi;
}

double identity_mi(const Channel& ch) {
  double mi = 0.0;
  for (int y = 0; y < ch.n; ++y)
    mi += cell_cost(ch.p[(std::size_t)y * ch.stride], ch.p[(std::size_t)y * ch.stride + 1]);
  return mi;
}

int design_scale(const Channel& ch, Poll& poll) {
  // Every cell cost carries 1e-15: on a channel of total weight near 1 that is far below the
  // costs' own rounding, but on one of total 1e-30 it outweighs them, and on one whose weight
  // sits in outputs that tell nothing (equal in both rows) it can outweigh the others. Inside
  // the range the channel is designed as given, bit for bit as it always was.
  double total = 0.0;
  for (int y = 0; y < ch.n; ++y) {
    if (y % 4096 == 4095) poll.count(4096 * 2); // some 2 ns an output
    total += ch.p[(std::size_t)y * ch.stride] + ch.p[(std::size_t)y * ch.stride + 1];
  }
  if (!(total > 0.0) || (total >= 0x1p-10 && total <= 0x1p10)) return 0;
  int e = 0;
  std::frexp(total, &e); // total = f 2^e, f in [0.5, 1)
  return -e;
}

int design_scale(const Channel& ch) {
  Stop never(nullptr);
  Poll poll(never);
  return design_scale(ch, poll);
}

namespace {

// search(channel, offset) on ch as given with the 1e-15 of each cell, or on the copy scaled by
// 2^design_scale(ch) without it; its control within a stop of its own, the scale and the copy
// being some milliseconds of work at n = 10^6.
template <class Search>
void scaled_search(const Channel& ch, const Control& control, Search search) {
  Stop stop(control.interrupted, control.within);
  Poll poll(stop);
  const Control inside{control.interrupted, control.threads, &stop};
  const int e = design_scale(ch, poll);
  if (e == 0) {
    search(ch, inside, 1e-15);
    return;
  }
  Block<double> scaled(2 * (std::size_t)ch.n, poll);
  for (int y = 0; y < ch.n; ++y) {
    if (y % 4096 == 4095) poll.count(4096 * 4);
    scaled[2 * (std::size_t)y] = std::ldexp(ch.p[(std::size_t)y * ch.stride], e);
    scaled[2 * (std::size_t)y + 1] = std::ldexp(ch.p[(std::size_t)y * ch.stride + 1], e);
  }
  search(Channel{scaled.get(), 2, ch.n}, inside, 0.0);
}

} // namespace

double design(int* cells, const Channel& ch, int k, const DesignPath& path,
              const Control& control) {
  scaled_search(ch, control, [&](const Channel& c, const Control& inside, double offset) {
    path.search(cells, c, k, inside, offset);
  });
  return cells_mi(ch, cells, k);
}

void curve(int* cells, const Channel& ch, int kmax, const DesignPath& path,
           const Control& control) {
  scaled_search(ch, control, [&](const Channel& c, const Control& inside, double offset) {
    path.curve(cells, c, kmax, inside, offset);
  });
}

} // namespace orvane
