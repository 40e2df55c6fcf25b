// Tests of the design unit's exact sort into likelihood-ratio order and of the information of a
// grouping, on every platform the unit tests run on (aarch64 under qemu among them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "channels.h"
#include "design.h"
#include "oracles.h"

namespace {

using V = std::vector<double>;

// A floating type in which the product of two doubles is exact (113-bit significands).
#if defined(__aarch64__)
using Quad = long double;
#else
using Quad = __float128;
#endif

// The order by the rule, from exact products: a stable sort of the outputs that occur by
// P(0, x) P(1, y) < P(0, y) P(1, x), then those that never occur.
std::vector<int> rule_order(const V& p) {
  const int n = (int)(p.size() / 2);
  std::vector<int> live, never;
  for (int y = 0; y < n; ++y)
    (p[2 * y] == 0 && p[2 * y + 1] == 0 ? never : live).push_back(y);
  std::stable_sort(live.begin(), live.end(), [&p](int x, int y) {
    return (Quad)p[2 * x] * (Quad)p[2 * y + 1] < (Quad)p[2 * y] * (Quad)p[2 * x + 1];
  });
  live.insert(live.end(), never.begin(), never.end());
  return live;
}

std::vector<int> sorted(const V& p) {
  std::vector<int> order(p.size() / 2);
  orvane::likelihood_ratio_sort(order.data(), orvane::Channel{p.data(), 2, (int)order.size()});
  return order;
}

// Random channels, ratios whose rounded quotients tie where they differ, entries from the
// subnormal to the huge with each row scaled on its own, zeros, outputs that never occur.
TEST(ExactSort, FollowsTheRuleOnRandomAndAdversarialChannels) {
  std::mt19937_64 rng(41);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::uniform_int_distribution<int> ulps(0, 40), exponent(-1070, 1000);
  for (int trial = 0; trial < 300; ++trial) {
    const int n = (int)(u(rng) * (trial < 290 ? 300 : 20000));
    V p(2 * (std::size_t)n);
    for (int y = 0; y < n; ++y) {
      if (trial % 2) {
        p[2 * y] = 1.0;
        p[2 * y + 1] = 3.0 + ulps(rng) * std::ldexp(1.0, -51);
      } else {
        p[2 * y] = u(rng);
        p[2 * y + 1] = u(rng);
      }
      if (trial % 3 == 0) {
        const int e = exponent(rng);
        p[2 * y] = std::ldexp(p[2 * y], u(rng) < 0.2 ? exponent(rng) : e);
        p[2 * y + 1] = std::ldexp(p[2 * y + 1], u(rng) < 0.2 ? exponent(rng) : e);
      }
      for (int r = 0; r < 2; ++r)
        if (u(rng) < 0.05 * (trial % 4)) p[2 * y + r] = 0.0;
    }
    SCOPED_TRACE(trial);
    ASSERT_EQ(sorted(p), rule_order(p));
    // The sort the other tests and the benchmarks make their channels with: P(1, y) / P(0, y)
    // rising by exact products, the outputs that never occur last.
    const V q = channels::sorted_by_ratio(p);
    for (int y = 1; y < n; ++y) {
      const double a0 = q[2 * y - 2], a1 = q[2 * y - 1], b0 = q[2 * y], b1 = q[2 * y + 1];
      if (b0 == 0 && b1 == 0) continue;
      ASSERT_FALSE(a0 == 0 && a1 == 0) << y;
      ASSERT_LE((Quad)a1 * (Quad)b0, (Quad)b1 * (Quad)a0) << y;
    }
  }
  // Negative zeros are zeros; all-zero channels keep their order.
  EXPECT_EQ(sorted({-0.0, 1, 0, -0.0, 1, 1, 0, 0}), (std::vector<int>{0, 2, 1, 3}));
  EXPECT_EQ(sorted(V(6, 0.0)), (std::vector<int>{0, 1, 2}));
}

// The information of a grouping: the cost table's sum less its 1e-15 a cell where nothing
// cancels, the same bits from labels as from boundaries, and the limits of its prior.
TEST(Information, OfAGroupingFromBoundariesOrLabelsForAnyPrior) {
  const V p = channels::awgn(400);
  const orvane::Channel ch{p.data(), 2, 400};
  const std::vector<int> cells = {0, 37, 150, 200, 201, 333, 400};
  const int k = 6;
  std::vector<int> labels(400);
  for (int z = 0; z < k; ++z)
    for (int y = cells[z]; y < cells[z + 1]; ++y)
      labels[y] = z;
  const orvane::Prior half{0.5, 0.5};
  const double mi = orvane::information(ch, cells.data(), k, half);
  EXPECT_NEAR(mi, oracle::information(p, cells), 1e-14);
  EXPECT_NEAR(mi, orvane::cells_mi(ch, cells.data(), k) - k * 1e-15, 1e-14);
  EXPECT_EQ(orvane::labelled_information(ch, labels.data(), k, half), mi);
  // Swapping the rows and the prior gives the same bits.
  V swapped(p.size());
  for (int y = 0; y < 400; ++y) {
    swapped[2 * y] = p[2 * y + 1];
    swapped[2 * y + 1] = p[2 * y];
  }
  const orvane::Channel sw{swapped.data(), 2, 400};
  EXPECT_EQ(orvane::information(ch, cells.data(), k, {0.3, 0.7}),
            orvane::information(sw, cells.data(), k, {0.7, 0.3}));
  // A prior on one input tells nothing; one almost on it tells almost nothing, and stays finite
  // for a prior as small as a subnormal.
  EXPECT_EQ(orvane::information(ch, cells.data(), k, {1.0, 0.0}), 0.0);
  for (double tiny : {1e-9, 1e-300, 5e-320}) {
    const double i = orvane::information(ch, cells.data(), k, {1.0 - tiny, tiny});
    EXPECT_TRUE(i >= 0.0 && i < 1e4 * tiny) << tiny << " " << i;
  }
  // A cell with a zero sum in one row: the limit 0 ln 0 = 0.
  const V one_sided = {0.5, 0.0, 0.5, 0.0, 0.0, 1.0};
  const std::vector<int> two = {0, 2, 3};
  EXPECT_DOUBLE_EQ(
      orvane::information(orvane::Channel{one_sided.data(), 2, 3}, two.data(), 2, half), 1.0);
}

} // namespace
