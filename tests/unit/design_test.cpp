// Tests of the design unit: the optimum against exhaustive search, the same bits as the
// straightforward design for every thread count, and the bounds of the search.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "call.h"
#include "channels.h"
#include "design.h"
#include "host.h"
#include "mmatrix.h"
#include "oracles.h"
#include "parts.h"
#include "reference.h"

namespace {

using V = std::vector<double>;
const double L = 1.0 / mm_log(2.0);

using oracle::exhaustive;
using oracle::information;

struct Design {
  V S, h;
  std::vector<int> astar;
  double mi;
};

// The table path's search with its tables in view; mi is the cells' information, which must be
// the last entry of S bit for bit.
Design run(const V& p, int n, int k, int threads) {
  V g((std::size_t)n * orvane::cost_rows_held(n, k), -1.0);
  Design d{V((std::size_t)n * k), V((std::size_t)n * k), std::vector<int>(k + 1), 0.0};
  const orvane::Channel ch{p.data(), 2, n};
  orvane::table_search(d.S.data(), d.h.data(), g.data(), ch, k, orvane::Control{nullptr, threads});
  orvane::backtrack(d.astar.data(), d.h.data(), n, k);
  d.mi = orvane::cells_mi(ch, d.astar.data(), k);
  const double last = d.S[(std::size_t)(k - 1) * n + n - 1];
  EXPECT_EQ(std::memcmp(&d.mi, &last, sizeof last), 0) << d.mi << " " << last;
  return d;
}

bool same_bits(const V& a, const V& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

void expect_same(const reference::Design& want, const Design& got) {
  EXPECT_EQ(got.astar, want.astar);
  EXPECT_EQ(std::memcmp(&got.mi, &want.mi, sizeof got.mi), 0) << got.mi << " " << want.mi;
  EXPECT_TRUE(same_bits(got.S, want.S));
  EXPECT_TRUE(same_bits(got.h, want.h));
}

TEST(Design, OptimalAgainstExhaustiveSearch) {
  std::mt19937 rng(20261222);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 2 + trial % 9;
    const V p = channels::random(rng, u, n, trial % 3 == 0);
    for (int k = 1; k < n; ++k) {
      SCOPED_TRACE("trial " + std::to_string(trial) + " n " + std::to_string(n) + " k " +
                   std::to_string(k));
      const Design d = run(p, n, k, 1);
      ASSERT_EQ(d.astar.front(), 0);
      ASSERT_EQ(d.astar.back(), n);
      for (int z = 0; z < k; ++z)
        ASSERT_LT(d.astar[z], d.astar[z + 1]);
      const double best = exhaustive(p, n, k);
      EXPECT_NEAR(information(p, d.astar), best, 1e-12);
      EXPECT_NEAR(d.mi, best + k * 1e-15, 1e-12);
    }
  }
}

TEST(Design, SameBitsAsTheStraightforwardDesignOnAwgnChannels) {
  // The benchmark's channels at smaller sizes: mirror-symmetric, so their best groupings tie
  // exactly and the last bit of every cost decides between them.
  struct Row {
    int n, k;
  } rows[] = {{1000, 8}, {400, 32}, {800, 16}, {1600, 16}, {129, 128}, {300, 1}, {300, 2}};
  for (const Row& row : rows) {
    const V p = channels::awgn(row.n);
    const reference::Design want =
        reference::design<reference::MmLog>(p.data(), 2, row.n, row.k, L);
    for (int threads : {1, 2, 5, 15}) {
      SCOPED_TRACE("n " + std::to_string(row.n) + " k " + std::to_string(row.k) + " threads " +
                   std::to_string(threads));
      expect_same(want, run(p, row.n, row.k, threads));
    }
    // The kernels' base forms, which a machine with AVX2 otherwise never runs.
    orvane::use_base_kernels(true);
    expect_same(want, run(p, row.n, row.k, 3));
    orvane::use_base_kernels(false);
  }
}

TEST(Design, SameBitsAsTheStraightforwardDesignOnARandomSweep) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int team[] = {1, 2, 3, 4, 8};
  for (int trial = 0; trial < 160; ++trial) {
    const int n = 2 + (int)(u(rng) * (trial % 4 == 0 ? 600 : 150));
    const int k = 1 + (int)(u(rng) * (trial % 5 == 0 ? n - 1 : std::min(n - 1, 20)));
    V row0(n), row1(n);
    const int kind = trial % 5;
    for (int y = 0; y < n; ++y) {
      row0[y] = u(rng);
      row1[y] = u(rng);
      if (kind == 1 && u(rng) < 0.4) row0[y] = 0.0; // zero sums: 0 ln 0
      if (kind == 1 && u(rng) < 0.4) row1[y] = 0.0;
      if (kind == 2) row1[y] = row0[y];                     // equal rows: every candidate ties
      if (kind == 4) row0[y] = std::floor(row0[y] * 4) / 8; // few distinct values: many ties
    }
    if (kind == 3) // mirror-symmetric
      for (int y = 0; y < n; ++y)
        row1[y] = row0[n - 1 - y];
    if (kind == 4)
      for (int y = 0; y < n; ++y)
        row1[y] = row0[(y + 1) % n];
    const V p = channels::from_rows(row0, row1);
    SCOPED_TRACE("trial " + std::to_string(trial) + " n " + std::to_string(n) + " k " +
                 std::to_string(k));
    expect_same(reference::design<reference::MmLog>(p.data(), 2, n, k, L),
                run(p, n, k, team[trial % 5]));
  }
}

TEST(Design, EqualRowsGiveTheEarliestCells) {
  const int n = 200, k = 70; // more cells than a batch of rows
  const V p = channels::from_rows(V(n, 0.005), V(n, 0.005));
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    const Design d = run(p, n, k, threads);
    for (int z = 0; z < k; ++z)
      EXPECT_EQ(d.astar[z], z);
    double mi = 0.0;
    for (int z = 0; z < k; ++z)
      mi += 1e-15;
    EXPECT_EQ(d.mi, mi);
  }
}

TEST(Design, SearchStaysInsideTheTablesWhateverTheCosts) {
  // Negative weights give costs far below -10000; NaN and huge weights give NaN and infinite
  // terms. Below the gateway nothing refuses them: the search still takes the first candidate,
  // keeps every first output in z..t, and agrees with the straightforward design.
  const double nan = std::nan("");
  struct Row {
    const char* what;
    V row0, row1;
  } rows[] = {
      {"costs below -10000", {-3e6, -3e6, -3e6, -3e6, -3e6, -3e6}, {1e6, 1e6, 1e6, 1e6, 1e6, 1e6}},
      {"NaN weights", {nan, 0.2, nan, 0.3, 0.1, nan}, {0.1, nan, 0.4, nan, 0.2, 0.5}},
      {"huge weights", {1e308, 1e308, 1, 1e308, 1, 2}, {1e308, 3, 1e308, 1e308, 2, 1}},
  };
  for (const Row& row : rows) {
    const int n = (int)row.row0.size();
    const V p = channels::from_rows(row.row0, row.row1);
    for (int k = 1; k < n; ++k) {
      SCOPED_TRACE(std::string(row.what) + " k " + std::to_string(k));
      const Design d = run(p, n, k, 2);
      for (int z = 1; z < k; ++z)
        for (int t = z; t <= n - k + z; ++t) {
          EXPECT_GE(d.h[(std::size_t)z * n + t], z);
          EXPECT_LE(d.h[(std::size_t)z * n + t], t);
        }
      for (int z = 0; z < k; ++z)
        EXPECT_LT(d.astar[z], d.astar[z + 1]);
      expect_same(reference::design<reference::MmLog>(p.data(), 2, n, k, L), d);
    }
  }
}

TEST(Design, CellCostLimits) {
  EXPECT_EQ(orvane::cell_cost(0.3, 0.3), 1e-15);
  EXPECT_EQ(orvane::cell_cost(0.0, 0.0), 1e-15);
  EXPECT_EQ(orvane::cell_cost(0.5, 0.0), 0.5 * (0.5 * L * mm_log(2.0)) + 1e-15);
  EXPECT_TRUE(std::isfinite(orvane::cell_cost(1e-320, 1e300)));
}

TEST(Design, StorageOfEachPath) {
  // The table path, N = 8000, K = 16: the whole cost table alone would be 512 MB.
  const orvane::DesignPath &table = orvane::table_path, &monotone = orvane::monotone_path;
  EXPECT_LT((double)table.bytes(8000, 16, 15), 0.05 * 8.0 * 8000 * 8000);
  EXPECT_GE(table.bytes(8000, 16, 1), 8u * 8000 * (2 * 16)); // S and h
  // The monotone path keeps two layers and packed arg maxima: N = 10^6, K = 64 in under 100 MB,
  // on every team up to the largest a call starts.
  EXPECT_LT(monotone.bytes(1000000, 64, orvane::kMaxThreads), 100000000u);
  EXPECT_GE(monotone.bytes(1000000, 64, 1), 8u * 1000000 * 6); // prefix sums and two layers
  EXPECT_EQ(table.bytes(INT_MAX, INT_MAX - 1, 1), UINT64_MAX);
}

// What a design takes through operator new, at its peak, stays within its path's count on every
// team: the size check is made with the count, before anything is taken.
TEST(Design, StorageStaysWithinTheCount) {
  const struct {
    const orvane::DesignPath& path;
    int n, k;
  } rows[] = {{orvane::table_path, 3000, 16},
              {orvane::monotone_path, 20000, 16},
              {orvane::penalty_path, 20000, 16}};
  for (const auto& r : rows) {
    const V p = channels::awgn(r.n);
    std::vector<int> cells((std::size_t)r.k + 1);
    for (int threads : {1, 2, 64, 256}) {
      SCOPED_TRACE(std::string(r.path.name) + " threads " + std::to_string(threads));
      host::reset_new_peak();
      orvane::design(cells.data(), orvane::Channel{p.data(), 2, r.n}, r.k, r.path,
                     orvane::Control{nullptr, threads});
      const std::size_t peak = host::new_peak();
      EXPECT_LE(peak, r.path.bytes(r.n, r.k, threads));
      // And the count is no wild guess, where the path runs on the team (the penalty path runs
      // on one thread and counts its fallback's team as a reserve).
      if (threads == 1 || r.path.threads(r.n, r.k, threads) > 1) {
        EXPECT_GT(peak, r.path.bytes(r.n, r.k, threads) / 2);
      }
    }
  }
}

// The curve of each layered path against each count's own design on that path: the same value
// within 1e-12 (the same bits where the cells agree), the optimum on small channels, the same
// cells on every team, its storage within its count. A channel scaled up (entries near 1e-300)
// and the whole range of counts, up to n - 1, included.
TEST(Design, CurveAgreesWithEveryCountsOwnDesign) {
  std::mt19937 rng(20261225);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  V tiny = channels::sorted_by_ratio(channels::random(rng, u, 300, false));
  for (double& v : tiny)
    v *= 1e-300;
  const struct {
    const char* what;
    const orvane::DesignPath& path;
    V p;
    int kmax;
  } rows[] = {
      {"table, any order", orvane::table_path, channels::random(rng, u, 60, true), 59},
      {"table, in order", orvane::table_path, channels::awgn(200), 40},
      {"monotone, random", orvane::monotone_path,
       channels::sorted_by_ratio(channels::random(rng, u, 400, true)), 399},
      {"monotone, awgn", orvane::monotone_path, channels::awgn(3000), 64},
      {"monotone, scaled", orvane::monotone_path, tiny, 50},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const int n = (int)(r.p.size() / 2);
    const orvane::Channel ch{r.p.data(), 2, n};
    std::vector<int> one(orvane::curve_offset(r.kmax + 1));
    host::reset_new_peak();
    orvane::curve(one.data(), ch, r.kmax, r.path, orvane::Control{nullptr, 1});
    EXPECT_LE(host::new_peak(), r.path.curve_bytes(n, r.kmax, 1) + 16 * (std::size_t)n);
    for (int threads : {2, 7}) {
      std::vector<int> team(one.size());
      orvane::curve(team.data(), ch, r.kmax, r.path, orvane::Control{nullptr, threads});
      EXPECT_EQ(team, one) << threads << " threads";
    }
    std::vector<int> own((std::size_t)r.kmax + 1);
    for (int k = 1; k <= r.kmax; ++k) {
      const int* c = one.data() + orvane::curve_offset(k);
      ASSERT_EQ(c[0], 0);
      ASSERT_EQ(c[k], n);
      for (int z = 0; z < k; ++z)
        ASSERT_LT(c[z], c[z + 1]) << "k " << k;
      const double mi = orvane::design(own.data(), ch, k, r.path, orvane::Control{nullptr, 1});
      const double got = orvane::cells_mi(ch, c, k);
      if (std::equal(own.begin(), own.begin() + k + 1, c)) {
        EXPECT_EQ(std::memcmp(&got, &mi, sizeof mi), 0) << "k " << k;
      } else {
        EXPECT_LE(std::fabs(got - mi), 1e-12 * mi) << "k " << k;
      }
    }
  }
  // Small channels against exhaustive search, every count, either path where it applies.
  for (int trial = 0; trial < 60; ++trial) {
    const int n = 2 + trial % 9;
    const V p = channels::random(rng, u, n, trial % 3 == 0), q = channels::sorted_by_ratio(p);
    for (const auto& [path, c] :
         {std::pair{&orvane::table_path, &p}, std::pair{&orvane::monotone_path, &q}}) {
      std::vector<int> all(orvane::curve_offset(n));
      orvane::curve(all.data(), orvane::Channel{c->data(), 2, n}, n - 1, *path,
                    orvane::Control{nullptr, 1});
      for (int k = 1; k < n; ++k) {
        const int* b = all.data() + orvane::curve_offset(k);
        const std::vector<int> cells(b, b + k + 1);
        EXPECT_NEAR(information(*c, cells), exhaustive(*c, n, k), 1e-12)
            << path->name << " trial " << trial << " k " << k;
      }
    }
  }
}

// The threads each path's plan starts of 15 available: none beyond the first where a team would
// cost more processor time than it saves, all of them for the large channels.
TEST(Design, ThreadPlans) {
  const struct {
    const orvane::DesignPath& path;
    int n, k, threads;
  } rows[] = {
      {orvane::monotone_path, 8000, 16, 1},     // some 10 ms on one thread
      {orvane::monotone_path, 100000, 256, 15}, // seconds on one thread
      {orvane::monotone_path, 1000000, 64, 15},
      {orvane::table_path, 64, 4, 1},
      {orvane::table_path, 8000, 16, 15},
      {orvane::table_path, 3000, 1500, 2}, // a narrow band: little to share
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.path.name) + " " + std::to_string(r.n) + " " + std::to_string(r.k));
    EXPECT_EQ(r.path.threads(r.n, r.k, 15), r.threads);
    EXPECT_EQ(r.path.threads(r.n, r.k, 1), 1);
  }
}

} // namespace
