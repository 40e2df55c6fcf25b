// Channels the benchmarks and the tests design quantizers for.
#ifndef ORVANE_SUPPORT_CHANNELS_H
#define ORVANE_SUPPORT_CHANNELS_H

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

} // namespace channels

#endif
