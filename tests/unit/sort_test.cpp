// Tests of the row sort, the label set, the look-up and the setting of listed positions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fixtures.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The row sort as plain bubble passes: cols passes over each row, exchanging on '>'.
std::vector<double> bubble_rows(std::vector<double> v, int rows, int cols) {
  for (int r = 0; r < rows; ++r) {
    double* row = v.data() + (std::size_t)r * cols;
    for (int pass = 0; pass < cols; ++pass)
      for (int k = 0; k + 1 < cols; ++k)
        if (row[k] > row[k + 1]) std::swap(row[k], row[k + 1]);
  }
  return v;
}

TEST(Sort, WorkedExamples) {
  struct Row {
    const char* what;
    int rows, cols;
    std::vector<double> in, want;
  } table[] = {
      {"2x3", 2, 3, {3, 1, 2, 9, 8, 7}, {1, 2, 3, 7, 8, 9}},
      {"NaN holds its place", 1, 4, {3, kNaN, 2, 1}, {3, kNaN, 1, 2}},
      {"signed zeros keep their order", 1, 4, {0.0, -1, -0.0, 0.0}, {-1, 0.0, -0.0, 0.0}},
      {"single column", 3, 1, {3, 1, 2}, {3, 1, 2}},
      {"3x5",
       3,
       5,
       {5, 4, 3, 2, 1, kInf, -kInf, 0, kNaN, 1, 2, 2, 1, 1, 2},
       {1, 2, 3, 4, 5, -kInf, 0, kInf, kNaN, 1, 1, 1, 2, 2, 2}},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    host::CallScope call;
    Matrix* s = make("S", row.rows, row.cols, row.in);
    Matrix* d = matrix("D", 0, 0);
    matrix_sort(d, s);
    EXPECT_EQ(d->rows, row.rows);
    EXPECT_EQ(d->cols, row.cols);
    EXPECT_EQ(bits(row_major(d)), bits(row.want));
    EXPECT_EQ(bits(row_major(s)), bits(row.in)); // the source is only read
    // Into itself: sorted in place.
    matrix_sort(s, s);
    EXPECT_EQ(bits(row_major(s)), bits(row.want));
  }
  host::CallScope call;
  Matrix* d = make("D", 1, 1, {5});
  matrix_sort(d, matrix("P", 0, 0));
  EXPECT_EQ(d->isinit, 1);
  EXPECT_EQ(d->rows, 0);
}

TEST(Sort, MatchesBubblePassesOnRandomRows) {
  std::mt19937 gen(12345);
  // Few distinct values so that repeats are common; NaNs and both zeros among them.
  const double pool[] = {kNaN, -0.0, 0.0, 1, -1, 2.5, kInf, -kInf, 3, 3};
  std::uniform_int_distribution<int> pick(0, 9), size(1, 9);
  for (int trial = 0; trial < 300; ++trial) {
    const int rows = size(gen), cols = size(gen) * (trial % 3 + 1);
    std::vector<double> v((std::size_t)rows * cols);
    for (double& x : v)
      x = pool[pick(gen)];
    SCOPED_TRACE("trial " + std::to_string(trial));
    host::CallScope call;
    Matrix* d = matrix("D", 0, 0);
    matrix_sort(d, make("S", rows, cols, v));
    ASSERT_EQ(bits(row_major(d)), bits(bubble_rows(v, rows, cols)));
  }
}

} // namespace
