// The information I(X;Z) of a grouping for an input prior, free of cancellation: what a user
// measures a grouping by, where the cost table's own sum (cells_mi) is what the search compared.
#include "kernels.h"

#include <cmath>

#include "design.h"
#include "mm_log.h"
#include "storage.h"

namespace orvane {

namespace {

// A compensated sum: hi + lo, each addition's rounding error kept in lo (Knuth's two-sum), so
// that a cell's s0 - s1 keeps its digits when the rows nearly agree.
struct Sum {
  double hi, lo;
  void add(double x) {
    const double s = hi + x, b = s - hi;
    lo += (hi - (s - b)) + (x - b);
    hi = s;
  }
  double value() const { return hi + lo; }
};

// A cell's sums of row 0, row 1 and of their difference, output by output.
struct Sums {
  Sum s0, s1, d;
  void add(double p0, double p1) {
    s0.add(p0);
    s1.add(p1);
    d.add(p0 - p1); // exact where p0 and p1 are within a factor 2 of each other
  }
};

// phi(x) / x^2 = sum over k >= 2 of (-x)^(k-2) / (k (k - 1)), phi(x) = (1 + x) ln(1 + x) - x,
// for |x| < 1/4: 26 terms leave less than 1e-18 of the sum.
double phi_over_square(double x) {
  double sum = 0.0;
  for (int k = 27; k >= 2; --k)
    sum = 1.0 / ((double)k * (double)(k - 1)) - x * sum;
  return sum;
}

// p phi(x) for one input of a cell: x = s / m - 1 (the input's share of the cell against its
// prior), px = p x. Where x is small, from the series (no cancellation); else from
// v ln(s / m) - p x with v = p s / m <= 1 and ln(s / m) = ln v - ln p, which neither overflows
// nor loses more than a few units in the last place (|x| >= 1/4).
double weighted_phi(double p, double s, double m, double x, double px) {
  if (p == 0.0) return 0.0;
  if (std::fabs(x) < 0.25) return px * x * phi_over_square(x);
  const double v = (p * s) / m;
  if (v == 0.0) return -px; // s = 0: 0 ln 0 = 0
  return v * (mm_log(v) - mm_log(p)) - px;
}

// The information in nats of a cell with these sums: m (p0 phi(p1 u) + p1 phi(-p0 u)), each term
// nonnegative, u = (s0 - s1) / m; p0 (p1 u) = -(p1 (-p0 u)) = p0 p1 (s0 - s1) / m, at most 1.
double cell_nats(const Sums& sums, const Prior& prior) {
  const double s0 = sums.s0.value(), s1 = sums.s1.value(), d = sums.d.value();
  const double m = prior.p0 * s0 + prior.p1 * s1;
  if (!(m > 0.0)) return 0.0;
  const double u = d / m, w = ((prior.p0 * prior.p1) * d) / m;
  return m * (weighted_phi(prior.p0, s0, m, prior.p1 * u, w) +
              weighted_phi(prior.p1, s1, m, -(prior.p0 * u), -w));
}

} // namespace

double information(const Channel& ch, const int* cells, int k, const Prior& prior) {
  double nats = 0.0;
  for (int z = 0; z < k; ++z) {
    Sums sums{};
    for (int y = cells[z]; y < cells[z + 1]; ++y)
      sums.add(ch.p[(std::size_t)y * ch.stride], ch.p[(std::size_t)y * ch.stride + 1]);
    nats += cell_nats(sums, prior);
  }
  return nats * bits_per_nat();
}

double labelled_information(const Channel& ch, const int* label, int k, const Prior& prior) {
  Block<Sums> cells((std::size_t)k);
  for (int y = 0; y < ch.n; ++y)
    cells[(std::size_t)label[y]].add(ch.p[(std::size_t)y * ch.stride],
                                     ch.p[(std::size_t)y * ch.stride + 1]);
  double nats = 0.0;
  for (int z = 0; z < k; ++z)
    nats += cell_nats(cells[(std::size_t)z], prior);
  return nats * bits_per_nat();
}

} // namespace orvane
