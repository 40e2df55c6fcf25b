// Tests of the monotone path and of the seam that chooses it: against the table path, exhaustive
// search, every thread count; the order test; the prefix sums; small-scale channels; stopping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "call.h"
#include "channels.h"
#include "design.h"
#include "designs.h"
#include "mm_log.h"
#include "oracles.h"
#include "parts.h"

namespace {

using V = std::vector<double>;
using Cells = std::vector<int>;
const double L = 1.0 / mm_log(2.0);

using designs::design;
using designs::of;
using designs::Result;

// The columns of p in increasing ratio P(1, y) / P(0, y), stably; all-zero outputs stay put
// relative to nothing (they go last).
V sorted(const V& p) {
  const int n = (int)p.size() / 2;
  std::vector<int> order(n);
  for (int y = 0; y < n; ++y)
    order[y] = y;
  auto zero = [&](int y) { return p[2 * y] == 0.0 && p[2 * y + 1] == 0.0; };
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    if (zero(a) || zero(b)) return !zero(a) && zero(b);
    return p[2 * a + 1] * p[2 * b] < p[2 * b + 1] * p[2 * a];
  });
  V q;
  for (int y : order) {
    q.push_back(p[2 * y]);
    q.push_back(p[2 * y + 1]);
  }
  return q;
}

V reversed(const V& p) {
  V q;
  for (int y = (int)p.size() / 2 - 1; y >= 0; --y) {
    q.push_back(p[2 * y]);
    q.push_back(p[2 * y + 1]);
  }
  return q;
}

// The cases the monotone path is held to the table path on.
struct Case {
  std::string name;
  V p;
};

std::vector<Case> ordered_channels() {
  std::vector<Case> cases;
  std::mt19937 rng(20261223);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int n : {2, 3, 7, 50, 333, 1200, 3000}) {
    const V awgn = channels::awgn(n, n % 2 ? 0.6 : 1.1);
    cases.push_back({"awgn " + std::to_string(n), awgn});
    cases.push_back({"awgn reversed " + std::to_string(n), reversed(awgn)});
  }
  for (int trial = 0; trial < 60; ++trial) {
    const int n = 2 + (int)(u(rng) * (trial % 6 == 0 ? 2500 : 300));
    V row0(n), row1(n);
    const int kind = trial % 5;
    for (int y = 0; y < n; ++y) {
      row0[y] = u(rng);
      row1[y] = u(rng);
      if (kind == 1 && u(rng) < 0.2) row0[y] = 0.0;                // ratio infinity
      if (kind == 1 && u(rng) < 0.2) row1[y] = 0.0;                // ratio 0, or an all-zero output
      if (kind == 2) row1[y] = 0.5 * row0[y];                      // equal ratios
      if (kind == 4) row0[y] = std::floor(row0[y] * 4) / 8 + 0.01; // repeated values
    }
    V p = sorted(channels::from_rows(row0, row1));
    if (kind == 3) { // mirror-symmetric: P(1, y) = P(0, n-1-y), in ratio order by construction
      for (int y = 0; y < n; ++y)
        row0[y] = std::exp(-0.5 * (y - 0.3 * n) * (y - 0.3 * n) / (0.02 * n * n + 1));
      for (int y = 0; y < n; ++y)
        row1[y] = row0[n - 1 - y];
      p = channels::from_rows(row0, row1);
    }
    if (trial % 2) p = reversed(p);
    cases.push_back({"random kind " + std::to_string(kind) + " trial " + std::to_string(trial), p});
  }
  return cases;
}

std::vector<int> interesting_k(int n) {
  // Half of n only where the table path's n^2 k / 8 candidates stay quick.
  std::vector<int> ks = {1, 2, n - 1, n - 2, n <= 1000 ? n / 2 : 1, std::min(n - 1, 17)};
  std::sort(ks.begin(), ks.end());
  ks.erase(std::unique(ks.begin(), ks.end()), ks.end());
  ks.erase(std::remove_if(ks.begin(), ks.end(), [&](int k) { return k < 1 || k >= n; }), ks.end());
  return ks;
}

TEST(Monotone, AgreesWithTheTablePath) {
  // mi within 1e-12 relative always; the cells are the table path's unless the table path's
  // best beats the monotone path's grouping (then a runner-up) by no more than that bound.
  int compared = 0, near_ties = 0;
  for (const Case& c : ordered_channels()) {
    ASSERT_TRUE(orvane::in_likelihood_ratio_order(of(c.p))) << c.name;
    const int n = (int)c.p.size() / 2;
    for (int k : interesting_k(n)) {
      SCOPED_TRACE(c.name + " k " + std::to_string(k));
      const Result want = design(c.p, k, orvane::table_path, 4);
      const Result got = design(c.p, k, orvane::monotone_path, 3);
      ASSERT_EQ(got.cells.front(), 0);
      ASSERT_EQ(got.cells.back(), n);
      for (int z = 0; z < k; ++z)
        ASSERT_LT(got.cells[z], got.cells[z + 1]);
      EXPECT_LE(std::fabs(got.mi - want.mi), 1e-12 * std::fabs(want.mi));
      EXPECT_LE(got.mi, want.mi + 1e-12 * std::fabs(want.mi));
      if (got.cells == want.cells) {
        EXPECT_EQ(std::memcmp(&got.mi, &want.mi, sizeof got.mi), 0); // same cells, same bits
      } else {
        ++near_ties;
      }
      ++compared;
    }
  }
  RecordProperty("compared", compared);
  RecordProperty("near_ties", near_ties);
  std::printf("%d designs compared, %d near ties\n", compared, near_ties);
}

TEST(Monotone, OptimalAgainstExhaustiveSearch) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int trial = 0; trial < 200; ++trial) {
    const int n = 2 + trial % 9;
    const V p = sorted(channels::random(rng, u, n, trial % 3 == 0));
    for (int k = 1; k < n; ++k) {
      SCOPED_TRACE("trial " + std::to_string(trial) + " k " + std::to_string(k));
      const double best = oracle::exhaustive(p, n, k) + k * 1e-15;
      EXPECT_NEAR(design(p, k, orvane::monotone_path).mi, best, 1e-12);
      EXPECT_NEAR(design(p, k, orvane::table_path).mi, best, 1e-12);
    }
  }
}

TEST(Monotone, SameCellsOnEveryThreadCountAndKernel) {
  // Large enough that the team splits each layer's tree into pieces and subtrees.
  struct Row {
    int n, k;
  } rows[] = {{20000, 8}, {6000, 40}, {3000, 2}, {9000, 300}};
  for (const Row& row : rows) {
    const V p = channels::awgn(row.n, 0.9);
    orvane::use_base_kernels(true);
    const Result base = design(p, row.k, orvane::monotone_path, 1);
    orvane::use_base_kernels(false);
    for (int threads : {1, 2, 5, 15}) {
      SCOPED_TRACE("n " + std::to_string(row.n) + " k " + std::to_string(row.k) + " threads " +
                   std::to_string(threads));
      const Result got = design(p, row.k, orvane::monotone_path, threads);
      EXPECT_EQ(got.cells, base.cells);
      EXPECT_EQ(std::memcmp(&got.mi, &base.mi, sizeof got.mi), 0);
    }
  }
}

TEST(Monotone, EqualRatiosAndEqualRows) {
  // Equal rows: every cost is exactly 1e-15, every candidate ties, and the earliest cells win
  // on both paths. Equal ratios of other sizes tie in exact arithmetic only: rounding decides,
  // so only the information is held to the bound.
  const int n = 500;
  for (int k : {1, 2, 70, n - 1}) {
    const V equal = channels::from_rows(V(n, 0.002), V(n, 0.002));
    for (const orvane::DesignPath* path : {&orvane::table_path, &orvane::monotone_path}) {
      const Result r = design(equal, k, *path, 4);
      for (int z = 0; z < k; ++z)
        EXPECT_EQ(r.cells[z], z) << path->name << " k " << k;
    }
    V row0(n), row1(n);
    for (int y = 0; y < n; ++y) {
      row0[y] = 0.001 + 0.003 * ((y * 37) % 11);
      row1[y] = 0.25 * row0[y];
    }
    const V ratios = channels::from_rows(row0, row1);
    const double want = design(ratios, k, orvane::table_path).mi;
    EXPECT_LE(std::fabs(design(ratios, k, orvane::monotone_path, 4).mi - want), 1e-12 * want);
  }
}

TEST(Order, JustInAndJustOutOfOrder) {
  const double tiny = 1e-300, huge = 1e300;
  struct Row {
    const char* what;
    V row0, row1;
    bool ordered;
  } rows[] = {
      {"increasing ratios", {4, 3, 2, 1}, {1, 2, 3, 4}, true},
      {"decreasing ratios", {1, 2, 3, 4}, {4, 3, 2, 1}, true},
      {"one swapped pair", {4, 2, 3, 1}, {1, 3, 2, 4}, false},
      {"equal ratios", {1, 2, 3, 4}, {2, 4, 6, 8}, true},
      {"ties then a step", {1, 2, 1, 1}, {1, 2, 1, 3}, true},
      {"a step back after ties", {1, 1, 1, 1}, {1, 2, 2, 1}, false},
      {"ratio 0 first, infinity last", {1, 1, 1, 0}, {0, 1, 2, 1}, true},
      {"ratio 0 in the middle", {1, 1, 1}, {1, 0, 2}, false},
      {"infinity in the middle", {1, 0, 1}, {1, 1, 2}, false},
      {"infinities at the end", {1, 0, 0}, {1, 1, 5}, true},
      {"zeros at the start", {1, 1, 1}, {0, 0, 1}, true},
      {"all-zero output anywhere", {4, 0, 3, 2, 0, 1}, {1, 0, 2, 3, 0, 4}, true},
      {"all-zero output hides no step back", {1, 3, 0, 2}, {1, 1, 0, 2}, false},
      {"all outputs zero", {0, 0, 0}, {0, 0, 0}, true},
      {"one output", {1}, {2}, true},
      {"no outputs", {}, {}, true},
      // Cross products near 1e-600 and 1e600 underflow or overflow in doubles.
      {"tiny entries in order", {3 * tiny, 2 * tiny, tiny}, {tiny, 2 * tiny, 3 * tiny}, true},
      {"tiny entries out of order", {2 * tiny, 3 * tiny, tiny}, {2 * tiny, tiny, 3 * tiny}, false},
      {"huge entries out of order", {2 * huge, 3 * huge, huge}, {2 * huge, huge, 3 * huge}, false},
      {"a last-bit step back", {1, 1, 1}, {0.5, std::nextafter(0.7, 1.0), 0.7}, false},
      {"subnormal against huge", {4.9e-324, 1e300, 1}, {1e-300, 1, 1}, false},
  };
  for (const Row& row : rows) {
    const V p = channels::from_rows(row.row0, row.row1);
    EXPECT_EQ(orvane::in_likelihood_ratio_order(of(p)), row.ordered) << row.what;
    EXPECT_EQ(&orvane::choose_path(of(p), 1),
              row.ordered ? &orvane::monotone_path : &orvane::table_path)
        << row.what;
  }
}

TEST(Monotone, PrefixSumsOfAMillionOutputsSpanningThe300Decades) {
  // Each range's sum is within 2^-100 of the row's total of the exact sum (and never negative),
  // so a cell's sum is exact to rounding unless it is below 2^-47 of the total, where its whole
  // cost is below the rounding of any S it is added to.
  const int n = 1000000;
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  V p(n);
  for (double& v : p)
    v = std::pow(10.0, -300.0 * u(rng) * u(rng)) * (u(rng) < 0.01 ? 0.0 : 1.0);
  V hi(n + 1), lo(n + 1);
  orvane::prefix_sums(hi.data(), lo.data(), p.data(), 1, n);
  const double total = hi[n];
  for (int trial = 0; trial < 2000; ++trial) {
    int a = (int)(u(rng) * n), b = (int)(u(rng) * n);
    if (trial % 4 == 0) b = a + 1; // single late outputs
    if (a > b) std::swap(a, b);
    b = std::min(b, n);
    // The exact sum of a..b-1, by a compensated running sum (exact enough: |err| < 2^-104 sum).
    double s = 0.0, c = 0.0;
    for (int y = a; y < b; ++y) {
      const double t = s + p[y];
      c += std::fabs(s) >= std::fabs(p[y]) ? (s - t) + p[y] : (p[y] - t) + s;
      s = t;
    }
    const double exact = s + c, got = orvane::range_sum(hi.data(), lo.data(), a, b);
    ASSERT_GE(got, 0.0);
    ASSERT_LE(std::fabs(got - exact), 0x1p-100 * total + 0x1p-52 * exact)
        << a << ".." << b << " exact " << exact << " got " << got;
  }
}

TEST(Design, SmallAndLargeChannelsKeepTheirGrouping) {
  // The 1e-15 of each cell must not decide the grouping of a channel of tiny total weight.
  const int n = 64, k = 4;
  const V p = channels::awgn(n);
  for (const orvane::DesignPath* path : {&orvane::table_path, &orvane::monotone_path}) {
    const Result want = design(p, k, *path);
    for (double s : {1.0, 1e-30, 1e-300, 0x1p-1000, 3e-3, 1e3, 1e30, 1e300}) {
      SCOPED_TRACE(std::string(path->name) + " s " + std::to_string(std::log10(s)));
      V q(p);
      for (double& v : q)
        v *= s;
      const Result r = design(q, k, *path);
      EXPECT_EQ(r.cells, want.cells);
      EXPECT_EQ(r.mi, orvane::cells_mi(of(q), r.cells.data(), k)); // from the caller's P
    }
  }
  EXPECT_EQ(orvane::design_scale(of(p)), 0); // weights of total 2: designed as given

  // Nearly all the weight in one output that tells nothing: the best grouping keeps it in a
  // cell of its own and groups the rest as without it, however small the rest is beside it.
  // (A channel without a mirror image, whose best grouping has no twin for rounding to choose.)
  V row0(n), row1(n);
  for (int y = 0; y < n; ++y) {
    row0[y] = (y + 1) / 2080.0;
    row1[y] = (double)(n - y) * (n - y) / 89440.0;
  }
  const V plain = channels::from_rows(row0, row1);
  V q(plain);
  q.push_back(1e300);
  q.push_back(1e300);
  const Result rest = design(plain, k - 1, orvane::table_path),
               got = design(q, k, orvane::table_path);
  Cells want(rest.cells);
  want.push_back(n + 1);
  EXPECT_EQ(got.cells, want);
  EXPECT_EQ(got.mi, rest.mi + 1e-15);
}

TEST(Design, AnInterruptStopsEitherPath) {
  static int polls;
  polls = 0;
  auto third = [] { return ++polls >= 3; };
  // Long enough for three asks, a millisecond of work apart, on four threads.
  const V p = channels::awgn(20000);
  for (const orvane::DesignPath* path : {&orvane::table_path, &orvane::monotone_path})
    for (int threads : {1, 4}) {
      polls = 0;
      Cells cells(41);
      EXPECT_THROW(orvane::design(cells.data(), of(p), 40, *path, orvane::Control{third, threads}),
                   orvane::Interrupted)
          << path->name << " threads " << threads;
      EXPECT_EQ(polls, 3) << path->name;
    }
}

// The host is asked about every millisecond of a design's own work, from the fill of its storage
// to its end, on every path: a stop waits for no layer of the monotone path and no batch of
// rows of the table path (at these sizes some 120 ms and 65 ms of work). On one thread the
// caller's processor time is the design's work, whatever else the machine runs.
std::vector<double> asked; // the caller's processor time at each ask
int ask_limit = 0;
double thread_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}
bool note_ask() {
  asked.push_back(thread_seconds());
  return (int)asked.size() >= ask_limit;
}

TEST(Design, EitherPathAsksTheHostAboutEveryMillisecondOfWork) {
  V shuffled = channels::awgn(16000);
  std::mt19937 rng(7);
  for (std::size_t y = shuffled.size() / 2 - 1; y > 0; --y) { // outputs out of order
    const std::size_t x = std::uniform_int_distribution<std::size_t>(0, y)(rng);
    std::swap(shuffled[2 * y], shuffled[2 * x]);
    std::swap(shuffled[2 * y + 1], shuffled[2 * x + 1]);
  }
  struct Row {
    const char* what;
    V p;
    int k;
    const orvane::DesignPath* path;
    bool curve;
  } rows[] = {
      {"monotone, N = 10^6, K = 3", channels::awgn(1000000), 3, &orvane::monotone_path, false},
      {"penalty, N = 10^6, K = 256", channels::awgn(1000000), 256, &orvane::penalty_path, false},
      {"table, N = 16000 out of order, K = 256", shuffled, 256, &orvane::table_path, false},
      {"monotone curve, N = 10^6, K = 4", channels::awgn(1000000), 4, &orvane::monotone_path, true},
      {"table curve, N = 16000 out of order, K = 64", shuffled, 64, &orvane::table_path, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    asked.clear();
    ask_limit = 60;
    Cells cells(orvane::curve_offset(r.k + 1));
    const orvane::Control asks{note_ask, 1};
    const double start = thread_seconds();
    EXPECT_THROW(r.curve ? orvane::curve(cells.data(), of(r.p), r.k, *r.path, asks)
                         : (void)orvane::design(cells.data(), of(r.p), r.k, *r.path, asks),
                 orvane::Interrupted);
    const double end = thread_seconds();
    ASSERT_EQ(asked.size(), 60u);
    double longest = asked[0] - start, last = asked[0];
    for (double t : asked) {
      longest = std::max(longest, t - last);
      last = t;
    }
    EXPECT_LT(longest, 0.025); // about 0.001
    // The stop to the throw: its storage released (some 30 ms under ThreadSanitizer), no more
    // work (the rest of the design is some tenths of a second).
    EXPECT_LT(end - last, 0.1);
  }
}

} // namespace
