// Tests of the design unit: the optimum against exhaustive search, and bounds of the search.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "design.h"

namespace {

const double L = 1.0 / std::log(2.0);

// Mutual information in bits of the grouping given by its boundaries, straight from the definition.
double information(const std::vector<double>& p, const std::vector<int>& astar) {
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

// The best information over every split of n outputs into k runs.
double exhaustive(const std::vector<double>& p, int n, int k) {
  std::vector<int> astar(k + 1);
  astar[0] = 0;
  astar[k] = n;
  double best = -1.0;
  // Choose the k-1 inner boundaries as an increasing sequence in 1..n-1.
  std::vector<int> b(k - 1);
  for (int i = 0; i < k - 1; ++i) b[i] = i + 1;
  while (true) {
    for (int i = 0; i < k - 1; ++i) astar[i + 1] = b[i];
    best = std::max(best, information(p, astar));
    int i = k - 2;
    while (i >= 0 && b[i] == n - 1 - (k - 2 - i)) --i;
    if (i < 0) break;
    ++b[i];
    for (int j = i + 1; j < k - 1; ++j) b[j] = b[j - 1] + 1;
  }
  return best;
}

struct Design {
  std::vector<int> astar;
  double mi;
};

Design run(const std::vector<double>& p, int n, int k) {
  std::vector<double> g((std::size_t)n * n), S((std::size_t)n * k), h((std::size_t)n * k),
      astar(k + 1);
  orvane::cost_table(g.data(), p.data(), 2, n, L);
  orvane::dynamic_program(S.data(), h.data(), g.data(), n, k);
  orvane::backtrack(astar.data(), h.data(), n, k);
  Design d{{}, S[(std::size_t)(k - 1) * n + n - 1]};
  for (double a : astar) d.astar.push_back((int)a);
  return d;
}

TEST(Design, OptimalAgainstExhaustiveSearch) {
  std::mt19937 rng(20261222);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 1 + trial % 10;
    std::vector<double> p(2 * n);
    for (double& v : p) v = (trial % 3 == 0 && u(rng) < 0.3) ? 0.0 : u(rng);
    for (int k = 1; k <= n; ++k) {
      SCOPED_TRACE("trial " + std::to_string(trial) + " n " + std::to_string(n) + " k " +
                   std::to_string(k));
      const Design d = run(p, n, k);
      ASSERT_EQ(d.astar.front(), 0);
      ASSERT_EQ(d.astar.back(), n);
      for (int z = 0; z < k; ++z) ASSERT_LT(d.astar[z], d.astar[z + 1]);
      const double best = exhaustive(p, n, k);
      EXPECT_NEAR(information(p, d.astar), best, 1e-12);
      EXPECT_NEAR(d.mi, best + k * 1e-15, 1e-12);
    }
  }
}

TEST(Design, SearchStaysInsideTheTablesWhateverTheCosts) {
  // Costs below any fixed starting value, and NaN costs, still leave every boundary in range.
  const int n = 6, k = 3;
  for (double cost : {-1e300, -20000.0, std::nan("")}) {
    SCOPED_TRACE(cost);
    std::vector<double> g((std::size_t)n * n, cost), S((std::size_t)n * k), h((std::size_t)n * k),
        astar(k + 1);
    orvane::dynamic_program(S.data(), h.data(), g.data(), n, k);
    orvane::backtrack(astar.data(), h.data(), n, k);
    for (int z = 0; z < k; ++z) {
      EXPECT_GE(astar[z], z);
      EXPECT_LT(astar[z], astar[z + 1]);
    }
  }
}

TEST(Design, CellCostLimits) {
  EXPECT_EQ(orvane::cell_cost(0.3, 0.3, L), 1e-15);
  EXPECT_EQ(orvane::cell_cost(0.0, 0.0, L), 1e-15);
  EXPECT_EQ(orvane::cell_cost(0.5, 0.0, L), 0.5 * (0.5 * L * std::log(2.0)) + 1e-15);
  EXPECT_TRUE(std::isfinite(orvane::cell_cost(1e-320, 1e300, L)));
}

}  // namespace
