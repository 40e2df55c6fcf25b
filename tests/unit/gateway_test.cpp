// Tests of mexFunction through the stand-in host: results, slots, errors and the early answer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "design.h"
#include "host.h"

namespace {

using V = std::vector<double>;
const double L = 1.0 / std::log(2.0);
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// P as a 2 x n array from its two rows.
host::Array channel(const V& row0, const V& row1, int rows = 2) {
  V cm;
  for (std::size_t y = 0; y < row0.size(); ++y) {
    cm.push_back(row0[y]);
    cm.push_back(row1[y]);
    for (int r = 2; r < rows; ++r) cm.push_back(0.25 * r);
  }
  return host::make_double(rows, (int)row0.size(), cm);
}

host::Array scalar(double k) { return host::make_double(1, 1, {k}); }

// The K x N quantizer with the given cell boundaries.
V quantizer(const std::vector<int>& astar) {
  const int k = (int)astar.size() - 1, n = astar.back();
  V q((std::size_t)k * n, 0.0);
  for (int z = 0; z < k; ++z)
    for (int y = astar[z]; y < astar[z + 1]; ++y) q[(std::size_t)y * k + z] = 1.0;
  return q;
}

V identity(int n) {
  V q((std::size_t)n * n, 0.0);
  for (int y = 0; y < n; ++y) q[(std::size_t)y * n + y] = 1.0;
  return q;
}

const V kRow0 = {0.4, 0.3, 0.2, 0.1}, kRow1 = {0.1, 0.2, 0.3, 0.4};

// The information of a grouping as the search adds it up: each cell by running sums, cells in order.
double grouping_mi(const V& row0, const V& row1, const std::vector<int>& astar) {
  double mi = 0.0;
  for (std::size_t z = 0; z + 1 < astar.size(); ++z) {
    double s0 = 0.0, s1 = 0.0;
    for (int y = astar[z]; y < astar[z + 1]; ++y) {
      s0 += row0[y];
      s1 += row1[y];
    }
    mi += orvane::cell_cost(s0, s1, L);
  }
  return mi;
}

TEST(Gateway, WorkedExamples) {
  const double g01 = orvane::cell_cost(0.4 + 0.3, 0.1 + 0.2, L);
  const V equal = {.2, .2, .2, .2, .2};
  struct Row {
    const char* what;
    V row0, row1;
    double k;
    std::vector<int> astar;
    double mi;  // NaN: the information of the grouping, added up as the search does
  } rows[] = {
      {"K=2", kRow0, kRow1, 2, {0, 2, 4}, 2 * g01},
      {"K=3 middle cell costs 1e-15", kRow0, kRow1, 3, {0, 1, 3, 4},
       (orvane::cell_cost(0.4, 0.1, L) + 1e-15) + orvane::cell_cost(0.1, 0.4, L)},
      {"K=1 whole range", kRow0, kRow1, 1, {0, 4}, nan},
      {"K=2.9 truncates", kRow0, kRow1, 2.9, {0, 2, 4}, 2 * g01},
      {"equal rows tie to the earliest cells", equal, equal, 3, {0, 1, 2, 5},
       (1e-15 + 1e-15) + 1e-15},
      {"equal rows K=1", {.5, .5}, {.5, .5}, 1, {0, 2}, 1e-15},
      {"K=N-1 joins one pair", {.5, .3, .1, .1}, {.1, .1, .3, .5}, 3, {0, 1, 2, 4}, nan},
      {"zero entries are limits, not NaN", {.5, .5, 0, 0}, {0, 0, .5, .5}, 2, {0, 2, 4}, nan},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    host::Array p = channel(row.row0, row.row1), k = scalar(row.k);
    host::Result r = host::call(2, {p.get(), k.get()});
    ASSERT_TRUE(r.ok) << r.text;
    ASSERT_EQ(r.out.size(), 2u);
    EXPECT_EQ(mxGetM(r.out[0].get()), row.astar.size() - 1);
    EXPECT_EQ(host::values(r.out[0].get()), quantizer(row.astar));
    const double want = std::isnan(row.mi) ? grouping_mi(row.row0, row.row1, row.astar) : row.mi;
    EXPECT_EQ(host::values(r.out[1].get()), V{want});
  }
}

TEST(Gateway, ExtraRowsAndExtraElementsOfKAreIgnored) {
  host::Array p2 = channel(kRow0, kRow1), p3 = channel(kRow0, kRow1, 3);
  host::Array k = host::make_double(1, 3, {2, 7, 9});
  host::Result a = host::call(2, {p2.get(), k.get()}), b = host::call(2, {p3.get(), k.get()});
  ASSERT_TRUE(a.ok && b.ok);
  EXPECT_EQ(host::values(a.out[0].get()), host::values(b.out[0].get()));
  EXPECT_EQ(host::values(a.out[1].get()), host::values(b.out[1].get()));
}

TEST(Gateway, EarlyAnswerIsTheIdentityWithItsInformation) {
  struct Row {
    const char* what;
    int rows, n;
    double k;
    int nlhs;
  } rows[] = {
      {"K=N", 2, 4, 4, 2},        {"K huge", 2, 4, 1e20, 2}, {"K=Inf", 2, 4, inf, 2},
      {"N=1", 2, 1, 1, 2},        {"N=0", 2, 0, 0, 2},       {"N=0 P 0x0", 0, 0, 5, 1},
      {"one row, Qstar only", 1, 3, 3, 1}, {"nargout 0", 2, 3, 7, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    V cm((std::size_t)row.rows * row.n, 0.125);
    host::Array p = host::make_double(row.rows, row.n, cm), k = scalar(row.k);
    host::Result r = host::call(row.nlhs, {p.get(), k.get()});
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(host::values(r.out[0].get()), identity(row.n));
    EXPECT_EQ(mxGetM(r.out[0].get()), (size_t)row.n);
    if (row.nlhs == 2) {
      ASSERT_NE(r.out[1], nullptr);
      double mi = 0.0;
      for (int y = 0; y < row.n; ++y) mi += orvane::cell_cost(0.125, 0.125, L);
      EXPECT_EQ(host::values(r.out[1].get()), V{mi});
    } else {
      EXPECT_EQ(r.out.size(), 1u);  // exactly the one slot a host gives
    }
  }
}

TEST(Gateway, IdentityInformationIsTheSumOfSingleOutputCells) {
  host::Array p = channel(kRow0, kRow1), k = scalar(4);
  host::Result r = host::call(2, {p.get(), k.get()});
  ASSERT_TRUE(r.ok);
  double mi = 0.0;
  for (int y = 0; y < 4; ++y) mi += orvane::cell_cost(kRow0[y], kRow1[y], L);
  EXPECT_EQ(host::values(r.out[1].get()), V{mi});
}

TEST(Gateway, OneResultWritesOneSlot) {
  host::Array p = channel(kRow0, kRow1), k = scalar(2);
  for (int nlhs : {0, 1}) {
    SCOPED_TRACE(nlhs);
    host::Result r = host::call(nlhs, {p.get(), k.get()});
    ASSERT_TRUE(r.ok) << r.text;
    ASSERT_EQ(r.out.size(), 1u);
    EXPECT_EQ(host::values(r.out[0].get()), quantizer({0, 2, 4}));
  }
}

TEST(Gateway, Errors) {
  host::Array p = channel(kRow0, kRow1), k2 = scalar(2);
  host::Array one_row = host::make_double(1, 4, {1, 2, 3, 4});
  host::Array empty = host::make_double(0, 0), empty_col = host::make_double(0, 1);
  host::Array nan_k = scalar(nan), zero_k = scalar(0), neg_k = scalar(-0.5), ninf_k = scalar(-inf);
  host::Array cplx = host::make_complex(2, 4), sparse = host::make_sparse(2, 4);
  host::Array ints = host::make_class(host::Class::Int32, 2, 4);
  host::Array kint = host::make_class(host::Class::Int32, 1, 1);
  host::Array nan_p = channel({.5, nan}, {.5, .5}), inf_p = channel({.5, inf}, {.5, .5});
  host::Array neg_p = channel({.5, -.1}, {.5, .5});
  host::Array huge_p = channel({1e308, 1e308}, {1e308, 1e308});
  host::Array k1 = scalar(1), k9 = scalar(9);
  const std::string count = "Incorrect number of input args.";
  const std::string finite = "P must hold finite, nonnegative probabilities.";
  struct Row {
    const char* what;
    int nlhs;
    std::vector<const mxArray*> args;
    std::string id, text;
  } rows[] = {
      {"no argument", 1, {}, "", count},
      {"one argument", 1, {p.get()}, "", count},
      {"three arguments", 2, {p.get(), k2.get(), k2.get()}, "", count},
      {"three results", 3, {p.get(), k2.get()}, "orvane:tooManyOutputs",
       "orvane returns at most 2 results."},
      {"complex P", 1, {cplx.get(), k2.get()}, "orvane:badP", "P must be a real, full, double matrix."},
      {"sparse P", 1, {sparse.get(), k2.get()}, "orvane:badP", "P must be a real, full, double matrix."},
      {"int32 P", 1, {ints.get(), k2.get()}, "orvane:badP", "P must be a real, full, double matrix."},
      {"int32 K", 1, {p.get(), kint.get()}, "orvane:badK", "K must be a real, full, double scalar."},
      {"empty K", 1, {p.get(), empty.get()}, "orvane:badK", "K must not be empty."},
      {"0x1 K", 1, {p.get(), empty_col.get()}, "orvane:badK", "K must not be empty."},
      {"NaN K", 1, {p.get(), nan_k.get()}, "orvane:badK", "K must not be NaN."},
      {"K=0", 1, {p.get(), zero_k.get()}, "orvane:badK", "K must be at least 1."},
      {"K=-0.5", 1, {p.get(), neg_k.get()}, "orvane:badK", "K must be at least 1."},
      {"K=-Inf", 1, {p.get(), ninf_k.get()}, "orvane:badK", "K must be at least 1."},
      {"one row", 1, {one_row.get(), k2.get()}, "orvane:badP", "P must have 2 rows, one for each input."},
      {"one row, mi of the identity", 2, {one_row.get(), k9.get()}, "orvane:badP",
       "P must have 2 rows, one for each input."},
      {"NaN in P", 1, {nan_p.get(), k2.get()}, "orvane:badP", finite},
      {"Inf in P", 1, {inf_p.get(), k2.get()}, "orvane:badP", finite},
      {"negative P", 1, {neg_p.get(), k2.get()}, "orvane:badP", finite},
      {"sums overflow", 1, {huge_p.get(), k1.get()}, "orvane:badP",
       "The entries of P are too large: their sums overflow."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    host::Result r = host::call(row.nlhs, row.args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.id, row.id);
    EXPECT_EQ(r.text, row.text);
    EXPECT_EQ(host::live_blocks(), 0u);
  }
}

}  // namespace
