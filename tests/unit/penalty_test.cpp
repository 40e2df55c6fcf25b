// Tests of the penalty path: against the table path on channels of every kind it takes and
// against exhaustive search, the splice of collinear counts, the fallback when the probes run out,
// the merging of outputs of equal ratio, thread counts, stopping, storage.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "call.h"
#include "channels.h"
#include "design.h"
#include "designs.h"
#include "oracles.h"
#include "parts.h"

namespace {

using V = std::vector<double>;
using Cells = std::vector<int>;

using designs::design;
using designs::of;
using designs::Result;

// The penalty path's search on its own, with what it did.
Result search(const V& p, int k, orvane::PenaltyReport* report,
              int budget = orvane::penalty_budget) {
  Result r{Cells((std::size_t)k + 1), 0.0};
  orvane::penalty_search(r.cells.data(), of(p), k, orvane::Control{nullptr, 1}, 1e-15, budget,
                         report);
  r.mi = orvane::cells_mi(of(p), r.cells.data(), k);
  return r;
}

bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

V reversed(const V& p) {
  V q;
  for (std::size_t y = p.size() / 2; y-- > 0;) {
    q.push_back(p[2 * y]);
    q.push_back(p[2 * y + 1]);
  }
  return q;
}

// A mirror-symmetric channel whose ratios leave a gap about 1: outputs y and n-1-y mirror each
// other, and the low half's ratios stay far below the high half's. A best grouping of an even
// count puts half its cells on each side, so I*(2m + 1) = (I*(2m) + I*(2m + 2)) / 2 exactly:
// every odd count is collinear with its neighbours.
V gapped_mirror(int half, double spread = 1.0) {
  V row0(2 * (std::size_t)half), row1(2 * (std::size_t)half);
  for (int y = 0; y < half; ++y) {
    const double llr = -4.0 - spread * y / half; // far below 0
    row1[y] = std::exp(0.5 * llr) / half;
    row0[y] = std::exp(-0.5 * llr) / half;
  }
  for (int y = 0; y < half; ++y) {
    row0[2 * half - 1 - y] = row1[y];
    row1[2 * half - 1 - y] = row0[y];
  }
  return channels::sorted_by_ratio(channels::from_rows(row0, row1));
}

// Outputs in runs of equal ratio: run lengths 1..6, ratios and weights at random.
V equal_ratio_blocks(std::mt19937& rng, int runs) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  V p;
  for (int r = 0; r < runs; ++r) {
    const double ratio = 0.05 + 4.0 * u(rng);
    const int length = 1 + (int)(u(rng) * 6);
    for (int i = 0; i < length; ++i) {
      const double w = 0.01 + u(rng);
      p.push_back(w);
      p.push_back(w * ratio);
    }
  }
  return channels::sorted_by_ratio(p);
}

struct Case {
  std::string name;
  V p;
};

// The channels the penalty path is held to the table path on: some three hundred.
std::vector<Case> ordered_channels() {
  std::vector<Case> cases;
  std::mt19937 rng(20270101);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int n : {2, 3, 8, 51, 400, 1300}) {
    for (double sigma : {0.5, 0.8, 1.4}) {
      const V awgn = channels::awgn(n, sigma);
      cases.push_back({"awgn " + std::to_string(n) + " sigma " + std::to_string(sigma), awgn});
      cases.push_back({"awgn reversed " + std::to_string(n), reversed(awgn)});
    }
  }
  for (int trial = 0; trial < 120; ++trial) {
    const int n = 2 + (int)(u(rng) * (trial % 10 == 0 ? 1200 : 250));
    V p = channels::sorted_by_ratio(channels::random(rng, u, n, trial % 3 == 0));
    if (trial % 2) p = reversed(p);
    cases.push_back({"random " + std::to_string(trial), p});
  }
  for (int trial = 0; trial < 60; ++trial) {
    const int n = 4 + (int)(u(rng) * 300);
    V row0(n), row1(n);
    const double centre = 0.2 + 0.2 * u(rng), width = 0.002 + 0.02 * u(rng);
    for (int y = 0; y < n; ++y) {
      const double d = (double)y / n - centre;
      row0[y] = std::exp(-0.5 * d * d / width);
    }
    double total = 0.0;
    for (double v : row0)
      total += v;
    for (double& v : row0)
      v /= total;
    for (int y = 0; y < n; ++y)
      row1[y] = row0[n - 1 - y];
    cases.push_back({"mirror " + std::to_string(trial),
                     channels::sorted_by_ratio(channels::from_rows(row0, row1))});
  }
  for (int trial = 0; trial < 60; ++trial)
    cases.push_back({"equal-ratio blocks " + std::to_string(trial),
                     equal_ratio_blocks(rng, 2 + (int)(u(rng) * 120))});
  for (int half : {3, 10, 40, 150})
    for (double spread : {0.3, 1.0, 3.0})
      cases.push_back({"gapped mirror " + std::to_string(half), gapped_mirror(half, spread)});
  for (int mu : {3, 4, 6, 8}) {
    const V w = channels::grouped(channels::awgn(16 * mu), [&] {
      Cells b;
      for (int z = 0; z <= mu; ++z)
        b.push_back(16 * z);
      return b;
    }());
    cases.push_back(
        {"polar plus " + std::to_string(mu), channels::sorted_by_ratio(channels::polar_plus(w))});
    cases.push_back(
        {"polar minus " + std::to_string(mu), channels::sorted_by_ratio(channels::polar_minus(w))});
  }
  return cases;
}

std::vector<int> ks(int n) {
  // A third and half of n only where the table path's n^2 k / 8 candidates stay quick.
  std::vector<int> k = {1,     2,    3, 5, 8, 17, 40, n <= 1000 ? n / 3 : 1, n <= 1000 ? n / 2 : 1,
                        n - 2, n - 1};
  std::sort(k.begin(), k.end());
  k.erase(std::unique(k.begin(), k.end()), k.end());
  k.erase(std::remove_if(k.begin(), k.end(), [&](int c) { return c < 1 || c >= n; }), k.end());
  return k;
}

TEST(Penalty, AgreesWithTheTablePath) {
  // mi within 1e-12 relative and never above the table path's; the cells the table path's unless
  // the two groupings' information is that close (near ties: mirror twins, equal-ratio splits);
  // the same bits of mi whenever the cells agree.
  int compared = 0, near_ties = 0, spliced = 0, most_probes = 0;
  for (const Case& c : ordered_channels()) {
    ASSERT_TRUE(orvane::in_likelihood_ratio_order(of(c.p))) << c.name;
    const int n = (int)c.p.size() / 2;
    for (int k : ks(n)) {
      SCOPED_TRACE(c.name + " k " + std::to_string(k));
      const Result want = design(c.p, k, orvane::table_path, 4);
      const Result got = design(c.p, k, orvane::penalty_path);
      ASSERT_EQ(got.cells.front(), 0);
      ASSERT_EQ(got.cells.back(), n);
      for (int z = 0; z < k; ++z)
        ASSERT_LT(got.cells[z], got.cells[z + 1]);
      EXPECT_LE(std::fabs(got.mi - want.mi), 1e-12 * std::fabs(want.mi));
      EXPECT_LE(got.mi, want.mi + 1e-12 * std::fabs(want.mi));
      if (got.cells == want.cells)
        EXPECT_TRUE(same_bits(got.mi, want.mi));
      else
        ++near_ties;
      orvane::PenaltyReport r;
      search(c.p, k, &r);
      EXPECT_FALSE(r.fell_back);
      spliced += r.spliced;
      most_probes = std::max(most_probes, r.probes + r.coarse_probes);
      ++compared;
    }
  }
  std::printf("%d designs compared, %d near ties, %d spliced, at most %d probes\n", compared,
              near_ties, spliced, most_probes);
  EXPECT_GT(spliced, 0);
}

TEST(Penalty, OptimalAgainstExhaustiveSearch) {
  std::mt19937 rng(12);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int trial = 0; trial < 240; ++trial) {
    const int n = 2 + trial % 9;
    V p = channels::sorted_by_ratio(channels::random(rng, u, n, trial % 3 == 0));
    if (trial % 4 == 1) // equal ratios in pairs
      for (int y = 1; y < n; y += 2) {
        p[2 * y] = 0.5 * p[2 * y - 2];
        p[2 * y + 1] = 0.5 * p[2 * y - 1];
      }
    for (int k = 1; k < n; ++k) {
      SCOPED_TRACE("trial " + std::to_string(trial) + " k " + std::to_string(k));
      EXPECT_NEAR(design(p, k, orvane::penalty_path).mi, oracle::exhaustive(p, n, k) + k * 1e-15,
                  1e-12);
    }
  }
}

TEST(Penalty, CollinearCountsAreSpliced) {
  // An odd count of a mirror-symmetric channel with a gap in its ratios lies on the chord of its
  // neighbours: no penalty gives it alone, and a tie rule on the count cannot pick it out under
  // rounding. The splice of the two neighbours is certified and as good as the table path's.
  for (int half : {20, 300})
    for (int k : {3, 7, 15}) {
      SCOPED_TRACE("half " + std::to_string(half) + " k " + std::to_string(k));
      const V p = gapped_mirror(half);
      orvane::PenaltyReport r;
      const Result got = search(p, k, &r);
      EXPECT_TRUE(r.spliced);
      EXPECT_FALSE(r.fell_back);
      EXPECT_LE(std::fabs(r.certificate), 1e-15);
      const Result want = design(p, k, orvane::table_path);
      EXPECT_LE(std::fabs(got.mi - want.mi), 1e-12 * want.mi);
      // The splice keeps a cell on one side of the gap: no cell holds ratios of both halves.
      for (int z = 0; z < k; ++z)
        EXPECT_FALSE(got.cells[z] < half && got.cells[z + 1] > half) << "cell " << z;
    }
}

TEST(Penalty, ProbesRunOutIntoTheMonotonePath) {
  // A budget of 0 goes straight to the monotone path; one that runs out part way, or one probe
  // short, too. Either way the cells and their bits are the monotone path's.
  const V p = channels::awgn(2000, 0.7);
  const int k = 300;
  orvane::PenaltyReport enough;
  search(p, k, &enough);
  EXPECT_FALSE(enough.fell_back);
  const int needed = enough.probes + enough.coarse_probes;
  ASSERT_GE(needed, 3);
  const Result want = design(p, k, orvane::monotone_path);
  for (int budget : {0, 1, needed - 1}) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    orvane::PenaltyReport r;
    const Result got = search(p, k, &r, budget);
    EXPECT_TRUE(r.fell_back);
    EXPECT_EQ(r.probes + r.coarse_probes, budget);
    EXPECT_EQ(got.cells, want.cells);
    EXPECT_TRUE(same_bits(got.mi, want.mi));
  }
}

TEST(Penalty, RunsOfEqualRatio) {
  const double tiny = 1e-300;
  struct Row {
    const char* what;
    V row0, row1;
    Cells starts;
  } rows[] = {
      {"distinct ratios", {4, 3, 2, 1}, {1, 2, 3, 4}, {0, 1, 2, 3, 4}},
      {"one run", {1, 2, 3}, {2, 4, 6}, {0, 3}},
      {"runs in the middle", {1, 1, 2, 3, 1}, {1, 2, 4, 6, 5}, {0, 1, 4, 5}},
      {"ratio 0 and infinity", {1, 2, 1, 0, 0}, {0, 0, 1, 1, 3}, {0, 2, 3, 5}},
      {"all-zero outputs join the run before", {1, 0, 1, 0, 2}, {1, 0, 2, 0, 4}, {0, 2, 5}},
      {"all-zero outputs first join the first run", {0, 0, 1, 1}, {0, 0, 1, 2}, {0, 3, 4}},
      {"every output all-zero", {0, 0, 0}, {0, 0, 0}, {0, 3}},
      {"a last-bit difference", {1, 1}, {0.7, std::nextafter(0.7, 1.0)}, {0, 1, 2}},
      {"tiny entries, equal ratios", {2 * tiny, 4 * tiny}, {3 * tiny, 6 * tiny}, {0, 2}},
      {"no outputs", {}, {}, {0}},
  };
  for (const Row& row : rows) {
    const V p = channels::from_rows(row.row0, row.row1);
    Cells starts(row.row0.size() + 1, -1);
    const int runs = orvane::ratio_runs(starts.data(), of(p));
    starts.resize((std::size_t)runs + 1);
    EXPECT_EQ(starts, row.starts) << row.what;
  }
}

TEST(Penalty, MergingEqualRatiosKeepsTheBest) {
  // I*(k) of the channel of runs is the channel's own (outputs of equal ratio are a sufficient-
  // statistic merge), and the penalty path, which searches the runs, reaches it; from k = runs
  // on it answers without a probe.
  std::mt19937 rng(5);
  for (int trial = 0; trial < 20; ++trial) {
    const V p = equal_ratio_blocks(rng, 3 + trial * 4);
    const int n = (int)p.size() / 2;
    Cells starts((std::size_t)n + 1);
    const int runs = orvane::ratio_runs(starts.data(), of(p));
    starts.resize((std::size_t)runs + 1);
    const V merged = channels::grouped(p, starts);
    for (int k : {2, runs / 2, runs - 1, runs, std::min(n - 1, runs + 3)}) {
      if (k < 1 || k >= n) continue;
      SCOPED_TRACE("trial " + std::to_string(trial) + " runs " + std::to_string(runs) + " k " +
                   std::to_string(k));
      const double want = design(p, k, orvane::table_path).mi;
      if (k < runs) {
        EXPECT_NEAR(design(merged, k, orvane::table_path).mi, want, 1e-12 * want);
      }
      orvane::PenaltyReport r;
      const Result got = search(p, k, &r);
      EXPECT_NEAR(got.mi, want, 1e-12 * want);
      EXPECT_EQ(r.runs, runs);
      if (k >= runs) {
        EXPECT_EQ(r.probes + r.coarse_probes, 0);
      }
    }
  }
  // Equal rows: one run, and the extra cells go to the first outputs, as on the other paths.
  const V equal = channels::from_rows(V(50, 0.02), V(50, 0.02));
  const Result r = design(equal, 9, orvane::penalty_path);
  for (int z = 0; z < 9; ++z)
    EXPECT_EQ(r.cells[z], z);
}

TEST(Penalty, SameCellsOnEveryThreadCount) {
  struct Row {
    int n, k;
  } rows[] = {{20000, 8}, {60000, 100}, {3000, 700}};
  for (const Row& row : rows) {
    const V p = channels::awgn(row.n, 0.9);
    const Result base = design(p, row.k, orvane::penalty_path);
    for (int threads : {2, 15}) {
      SCOPED_TRACE("n " + std::to_string(row.n) + " threads " + std::to_string(threads));
      const Result got = design(p, row.k, orvane::penalty_path, threads);
      EXPECT_EQ(got.cells, base.cells);
      EXPECT_TRUE(same_bits(got.mi, base.mi));
    }
    EXPECT_EQ(orvane::penalty_path.threads(row.n, row.k, 15), 1);
  }
}

TEST(Penalty, SmallAndLargeChannelsKeepTheirGrouping) {
  const V p = channels::awgn(400, 0.6);
  const Result want = design(p, 9, orvane::penalty_path);
  for (double s : {1e-30, 1e-300, 3e-3, 1e30}) {
    SCOPED_TRACE(s);
    V q(p);
    for (double& v : q)
      v *= s;
    const Result r = design(q, 9, orvane::penalty_path);
    EXPECT_EQ(r.cells, want.cells);
    EXPECT_EQ(r.mi, orvane::cells_mi(of(q), r.cells.data(), 9));
  }
}

int polls = 0, stop_at = INT_MAX;
bool count_polls() {
  return ++polls >= stop_at;
}

TEST(Penalty, AnInterruptStopsIt) {
  // The path asks by time, between probes and within them (Design.EitherPathAsksTheHost... holds
  // the asks a millisecond of work apart); told to stop at any ask, it stops there.
  const V p = channels::awgn(200000, 0.8);
  const int k = 50;
  Cells cells((std::size_t)k + 1);
  polls = 0;
  stop_at = INT_MAX;
  orvane::PenaltyReport r;
  orvane::penalty_search(cells.data(), of(p), k, orvane::Control{count_polls, 1}, 1e-15,
                         orvane::penalty_budget, &r);
  const int total = polls;
  ASSERT_GE(total, 8);
  for (int at : {1, 2, 3, total / 2}) {
    SCOPED_TRACE("stop at poll " + std::to_string(at));
    polls = 0;
    stop_at = at;
    EXPECT_THROW(orvane::design(cells.data(), of(p), k, orvane::penalty_path,
                                orvane::Control{count_polls, 1}),
                 orvane::Interrupted);
    EXPECT_EQ(polls, at);
  }
  stop_at = INT_MAX;
}

TEST(Penalty, StorageGrowsWithNOnly) {
  const orvane::DesignPath& path = orvane::penalty_path;
  // Its own storage is O(n); the bound takes in the monotone path's, its fallback.
  EXPECT_GE(path.bytes(1000000, 1024, 1), orvane::monotone_path.bytes(1000000, 1024, 1));
  EXPECT_LT(path.bytes(1000000, 16, 1), 120u * 1000000);
  EXPECT_LT(path.bytes(1000000, 16, 1), path.bytes(2000000, 16, 1));
  // The largest channel a call takes still has a count, of at least its prefix sums.
  EXPECT_GE(path.bytes(INT_MAX, INT_MAX - 1, 1), 32u * (std::uint64_t)INT_MAX);
}

} // namespace

TEST(Design, ThePathForEachSize) {
  // The one place a path is chosen: the table path out of order; in order, the layered path
  // where its layers are few or short, the penalty path elsewhere.
  const struct {
    int n, k;
    bool in_order;
    const orvane::DesignPath& path;
  } rows[] = {
      {0, 1, true, orvane::monotone_path},        {5, 2, true, orvane::monotone_path},
      {1000000, 2, true, orvane::monotone_path},  {1000000, 3, true, orvane::penalty_path},
      {10000, 3, true, orvane::monotone_path},    {10000, 4, true, orvane::penalty_path},
      {1000, 4, true, orvane::monotone_path},     {1000, 5, true, orvane::penalty_path},
      {32768, 128, true, orvane::penalty_path},   {1000000, 1024, true, orvane::penalty_path},
      {3000, 2990, true, orvane::monotone_path},  {3000, 2900, true, orvane::penalty_path},
      {1000000, 1024, false, orvane::table_path}, {50, 3, false, orvane::table_path},
  };
  for (const auto& r : rows)
    EXPECT_EQ(&orvane::path_for(r.n, r.k, r.in_order), &r.path)
        << r.n << " " << r.k << " " << r.in_order;
}
