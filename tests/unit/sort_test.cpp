// Tests of the row sort, the label set, the look-up and the setting of listed positions.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "fixtures.h"
#include "nonfinite.h"

namespace {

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

TEST(Labsort, LabelSets) {
  struct Row {
    const char* what;
    int rows, cols;
    std::vector<double> in, want;
  } table[] = {
      {"3x2 with NaN and infinity", 3, 2, {3, 1, kNaN, 3, kInf, 2}, {1, 2, 3}},
      {"all equal", 2, 2, {4, 4, 4, 4}, {4}},
      {"repeats, 5x3",
       5,
       3,
       {5, 1, 5, 2, 2, 2, -kInf, 7, 1, 0.5, 0.5, 9, kNaN, 7, 1},
       {0.5, 1, 2, 5, 7, 9}},
      // Zeros of both signs are one value: the one met first, row by row, is kept.
      {"-0 met first", 2, 2, {1, -0.0, 0.0, -1}, {-1, -0.0, 1}},
      {"+0 met first", 2, 2, {0.0, 1, -0.0, -0.0}, {0.0, 1}},
      {"column, nx1", 4, 1, {2, kNaN, 2, -3}, {-3, 2}},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    host::CallScope call;
    Matrix* s = make("S", row.rows, row.cols, row.in);
    Matrix* d = make("D", 2, 2, {9, 9, 9, 9});
    matrix_labsort(d, s);
    EXPECT_EQ(d->rows, 1);
    EXPECT_EQ(bits(row_major(d)), bits(row.want));
    EXPECT_STREQ(d->name, "D");
    EXPECT_EQ(bits(row_major(s)), bits(row.in));
    matrix_labsort(s, s); // into itself: replaced by its label set
    EXPECT_EQ(bits(row_major(s)), bits(row.want));
  }

  host::CallScope call;
  const std::string empty = "matrix_labsort: empty or all-NaN matrix\n";
  EXPECT_EQ(raised([] {
              matrix_labsort(matrix("D", 0, 0), make("S", 1, 3, {kNaN, kInf, -kInf}));
            }),
            empty);
  EXPECT_EQ(raised([] { matrix_labsort(matrix("D", 0, 0), matrix("P", 0, 0)); }), empty);
}

TEST(Find, FirstPositionRowByRow) {
  struct Row {
    double value;
    int want_row, want_col;
  } table[] = {{7, 0, 1},      {5, 0, 0},       {9, -1, -1},    {1e300, 1, 2}, {-1e300, 0, 2},
               {kInf, -1, -1}, {-kInf, -1, -1}, {kNaN, -1, -1}, {0.0, 1, 1}};
  for (const Row& row : table) {
    SCOPED_TRACE(std::to_string(row.value));
    host::CallScope call;
    // Rows (5 7 -1e300), (7 -0 1e300) and (inf -inf NaN).
    Matrix* m = make("M", 3, 3, {5, 7, -1e300, 7, -0.0, 1e300, kInf, -kInf, kNaN});
    int r = 99, c = 99;
    matrix_find_equal_rc(m, &r, &c, row.value);
    EXPECT_EQ(r, row.want_row);
    EXPECT_EQ(c, row.want_col);
  }
  host::CallScope call;
  int r = 99, c = 99;
  matrix_find_equal_rc(matrix("P", 0, 0), &r, &c, 0.0);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(c, -1);
}

TEST(ClearIndex, SetsListedPositions) {
  host::CallScope call;
  Matrix* t = make("T", 3, 5, {});
  // Row i of the position matrix holds the row and the column of position i.
  matrix_clear_index(t, make("P", 3, 2, {0, 4, 2, 0, 1.9, -0.5}), 8.0);
  EXPECT_EQ(row_major(t), (std::vector<double>{0, 0, 0, 0, 8, //
                                               8, 0, 0, 0, 0, //
                                               8, 0, 0, 0, 0}));
  matrix_clear_index(t, matrix("P", 0, 0), 1.0); // no positions: nothing changes
  Matrix* none = matrix("N", 0, 0);
  matrix_init_ptr(none, 0, 2);
  matrix_clear_index(t, none, 1.0);
  EXPECT_EQ(matrix_sumsum(t), 24.0);

  struct Row {
    const char* what;
    double r, c;
  } outside[] = {{"row too large", 3, 0}, {"column too large", 0, 5}, {"row -1", -1, 0},
                 {"NaN", kNaN, 0},        {"huge", 0, 1e300},         {"-inf", 0, -kInf}};
  for (const Row& row : outside) {
    SCOPED_TRACE(row.what);
    Matrix* p = make("P", 2, 2, {1, 1, row.r, row.c});
    EXPECT_EQ(raised([&] { matrix_clear_index(t, p, 5.0); }),
              "matrix_clear_index: position outside the target\n");
  }
  EXPECT_EQ(matrix_sumsum(t), 24.0 + 5.0); // only the valid first position was written
  EXPECT_EQ(t->colptr[1][1], 5.0);
  EXPECT_EQ(raised([&] { matrix_clear_index(t, make("P", 2, 3, {}), 1.0); }),
            "matrix_clear_index: the position matrix must have 2 columns\n");
  // A fraction below zero is index 0, which a target without rows or columns does not have.
  Matrix* empty_rows = matrix("R", 0, 0);
  matrix_init_ptr(empty_rows, 0, 3);
  for (Matrix* target : {matrix("E", 0, 0), empty_rows}) {
    SCOPED_TRACE(target->name);
    for (const std::vector<double>& p : {std::vector<double>{0, 0}, {-0.5, -0.5}, {-1e-300, 0}}) {
      SCOPED_TRACE(p[0]);
      EXPECT_EQ(raised([&] { matrix_clear_index(target, make("P", 1, 2, p), 1.0); }),
                "matrix_clear_index: position outside the target\n");
    }
  }

  // The position matrix as its own target: each position is read as it is used, so a position
  // overwritten by an earlier one is checked with its new value.
  Matrix* self = make("S", 2, 2, {1, 0, 0, 0});
  EXPECT_EQ(raised([&] { matrix_clear_index(self, self, 7.0); }),
            "matrix_clear_index: position outside the target\n");
  EXPECT_EQ(row_major(self), (std::vector<double>{1, 0, 7, 0}));
}

} // namespace
