// Channels the benchmarks and the tests design quantizers for.
#ifndef ORVANE_SUPPORT_CHANNELS_H
#define ORVANE_SUPPORT_CHANNELS_H

#include <algorithm>
#include <cmath>
#include <vector>

namespace channels {

// A binary-input AWGN channel: inputs +1 and -1, noise deviation sigma, the output line cut into
// n equal bins over [-width, width] plus the two tails. Column-major 2 x n. Bin y under input 1
// is exactly bin n-1-y under input 0, so the channel is mirror-symmetric, bit for bit, and its
// best groupings come in tied mirror pairs.
inline std::vector<double> awgn(int n, double sigma = 0.8, double width = 3.0) {
  auto below = [&](double x, double mean) {
    return 0.5 * std::erfc(-(x - mean) / (sigma * std::sqrt(2.0)));
  };
  std::vector<double> p(2 * (std::size_t)n);
  for (int y = 0; y < n; ++y) {
    const double lo = y == 0 ? -INFINITY : -width + 2.0 * width * y / n;
    const double hi = y == n - 1 ? INFINITY : -width + 2.0 * width * (y + 1) / n;
    p[2 * (std::size_t)y] = below(hi, 1.0) - below(lo, 1.0);
  }
  for (int y = 0; y < n; ++y)
    p[2 * (std::size_t)y + 1] = p[2 * (std::size_t)(n - 1 - y)];
  return p;
}

// A column-major 2 x n channel of draws of u(rng), entry by entry; with zeros, each entry is 0
// instead when a draw before it falls below 0.3.
template <class Rng, class Uniform>
std::vector<double> random(Rng& rng, Uniform& u, int n, bool zeros) {
  std::vector<double> p(2 * (std::size_t)n);
  for (double& v : p)
    v = (zeros && u(rng) < 0.3) ? 0.0 : u(rng);
  return p;
}

// a b exactly as hi + lo (Dekker's product, no fused multiply-add), for products in the normal
// range.
inline void exact_product(double a, double b, double* hi, double* lo) {
  const double ca = 134217729.0 * a, cb = 134217729.0 * b;
  const double ah = ca - (ca - a), al = a - ah, bh = cb - (cb - b), bl = b - bh;
  *hi = a * b;
  *lo = (((ah * bh - *hi) + ah * bl) + al * bh) + al * bl;
}

// Whether a b < c d, exactly, for finite a, b, c, d >= 0: each product as a product of fractions
// in [1/2, 1), exact in the normal range, times a power of two (the products of the best polar
// bit channels fall far below the normal range).
inline bool product_below(double a, double b, double c, double d) {
  if (c == 0.0 || d == 0.0) return false;
  if (a == 0.0 || b == 0.0) return true;
  int ea, eb, ec, ed;
  const double fa = std::frexp(a, &ea), fb = std::frexp(b, &eb);
  const double fc = std::frexp(c, &ec), fd = std::frexp(d, &ed);
  const int ex = ea + eb, ey = ec + ed; // each fraction product lies in [1/4, 1)
  if (ex - ey >= 2) return false;
  if (ey - ex >= 2) return true;
  double x, lx, y, ly;
  exact_product(fa, fb, &x, &lx);
  exact_product(fc, fd, &y, &ly);
  if (ex > ey) {
    x *= 2.0;
    lx *= 2.0;
  } else if (ey > ex) {
    y *= 2.0;
    ly *= 2.0;
  }
  return x < y || (x == y && lx < ly);
}

// Whether output a's likelihood ratio a1 / a0 is below b's, exactly: a1 b0 < b1 a0.
inline bool ratio_below(double a0, double a1, double b0, double b1) {
  return product_below(a1, b0, b1, a0);
}

// Column-major 2 x n from the two rows.
inline std::vector<double> from_rows(const std::vector<double>& row0,
                                     const std::vector<double>& row1) {
  std::vector<double> p;
  for (std::size_t y = 0; y < row0.size(); ++y) {
    p.push_back(row0[y]);
    p.push_back(row1[y]);
  }
  return p;
}

// The outputs of p (column-major 2 x n) in increasing likelihood ratio, stably, all-zero outputs
// last: a channel in likelihood-ratio order, exactly.
inline std::vector<double> sorted_by_ratio(const std::vector<double>& p) {
  const std::size_t n = p.size() / 2;
  std::vector<std::size_t> order(n);
  for (std::size_t y = 0; y < n; ++y)
    order[y] = y;
  auto zero = [&](std::size_t y) { return p[2 * y] == 0.0 && p[2 * y + 1] == 0.0; };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (zero(a) || zero(b)) return !zero(a) && zero(b);
    return ratio_below(p[2 * a], p[2 * a + 1], p[2 * b], p[2 * b + 1]);
  });
  std::vector<double> q;
  q.reserve(p.size());
  for (std::size_t y : order) {
    q.push_back(p[2 * y]);
    q.push_back(p[2 * y + 1]);
  }
  return q;
}

// The channel whose outputs are the cells of a grouping of p: cell z holds outputs
// cells[z]..cells[z+1]-1.
inline std::vector<double> grouped(const std::vector<double>& p, const std::vector<int>& cells) {
  std::vector<double> q;
  for (std::size_t z = 0; z + 1 < cells.size(); ++z) {
    double s0 = 0.0, s1 = 0.0;
    for (int y = cells[z]; y < cells[z + 1]; ++y) {
      s0 += p[2 * (std::size_t)y];
      s1 += p[2 * (std::size_t)y + 1];
    }
    q.push_back(s0);
    q.push_back(s1);
  }
  return q;
}

// A binary-input channel w (column-major 2 x n) combined with itself as in a polar construction
// (examples/polar_combine.m): two uses carry x1 = u1 + u2 and x2 = u2, seen as (y1, y2), y1
// fastest. minus: u1 with u2 unknown, 2 x n^2; plus: u2 with u1 known, 2 x 2 n^2. Neither is in
// likelihood-ratio order, and both hold outputs of equal ratio ((y1, y2) and (y2, y1) of plus).
inline std::vector<double> polar_minus(const std::vector<double>& w) {
  const std::size_t n = w.size() / 2;
  std::vector<double> q;
  for (std::size_t y2 = 0; y2 < n; ++y2)
    for (std::size_t y1 = 0; y1 < n; ++y1) {
      const double a0 = w[2 * y1], a1 = w[2 * y1 + 1], b0 = w[2 * y2], b1 = w[2 * y2 + 1];
      q.push_back(0.5 * (a0 * b0 + a1 * b1));
      q.push_back(0.5 * (a1 * b0 + a0 * b1));
    }
  return q;
}

inline std::vector<double> polar_plus(const std::vector<double>& w) {
  const std::size_t n = w.size() / 2;
  std::vector<double> q;
  for (int u1 = 0; u1 < 2; ++u1)
    for (std::size_t y2 = 0; y2 < n; ++y2)
      for (std::size_t y1 = 0; y1 < n; ++y1) {
        const double a0 = w[2 * y1 + u1], a1 = w[2 * y1 + 1 - u1], b0 = w[2 * y2],
                     b1 = w[2 * y2 + 1];
        q.push_back(0.5 * (a0 * b0));
        q.push_back(0.5 * (a1 * b1));
      }
  return q;
}

} // namespace channels

#endif
