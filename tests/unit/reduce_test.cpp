// Tests of the dimension reductions, the total sum and the length.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "fixtures.h"
#include "nonfinite.h"

namespace {

using Reduction = void (*)(Matrix*, const Matrix*, int);

// The reductions share one signature, so the tests below can put each through the same checks; the
// name only labels a failure.
struct Named {
  const char* name;
  Reduction f;
} const kReductions[] = {{"min", matrix_min}, {"max", matrix_max}, {"sum", matrix_sum}};

// Dim 1 folds each column into a 1 x cols row, and dim 2 folds each row into a rows x 1 column.
// Minimum and maximum behave as if started from DBL_MAX and -DBL_MAX and replaced only on a strict
// comparison. So a fold over NaN alone, over nothing, or over +inf for min gives the start value,
// and of two zeros the one met first stays.
TEST(Reduce, Folds) {
  struct Row {
    const char* what;
    Reduction f;
    int dim, rows, cols;
    std::vector<double> in;
    int want_rows, want_cols;
    std::vector<double> want;
  } table[] = {
      {"min passes over NaN", matrix_min, 1, 2, 2, {3, kNaN, 1, kNaN}, 1, 2, {1, DBL_MAX}},
      {"max of -inf only", matrix_max, 2, 2, 2, {-kInf, -kInf, 1, kInf}, 2, 1, {-DBL_MAX, kInf}},
      {"min of +inf only", matrix_min, 2, 1, 2, {kInf, kInf}, 1, 1, {DBL_MAX}},
      {"min keeps +0 met first", matrix_min, 2, 1, 2, {0.0, -0.0}, 1, 1, {0.0}},
      {"min keeps -0 met first", matrix_min, 2, 1, 2, {-0.0, 0.0}, 1, 1, {-0.0}},
      {"max keeps -0 met first", matrix_max, 1, 2, 1, {-0.0, 0.0}, 1, 1, {-0.0}},
      {"sum with NaN", matrix_sum, 2, 2, 2, {1, kNaN, 2, 3}, 2, 1, {kNaN, 5}},
      {"sum of columns, 3x5",
       matrix_sum,
       1,
       3,
       5,
       {1, 2, 3, 4, 5, 10, 20, 30, 40, 50, 100, 200, 300, 400, 500},
       1,
       5,
       {111, 222, 333, 444, 555}},
      {"max of rows, 5x3",
       matrix_max,
       2,
       5,
       3,
       {1, 9, 2, 8, 3, 7, 4, 6, 5, kNaN, 0, -1, -3, -2, -4},
       5,
       1,
       {9, 8, 6, 0, -2}},
      // Left to right: 1e308 + 1e308 overflows before -1e308 is added.
      {"sum in index order", matrix_sum, 2, 1, 3, {1e308, 1e308, -1e308}, 1, 1, {kInf}},
      {"no columns, min", matrix_min, 2, 3, 0, {}, 3, 1, {DBL_MAX, DBL_MAX, DBL_MAX}},
      {"no columns, max", matrix_max, 2, 3, 0, {}, 3, 1, {-DBL_MAX, -DBL_MAX, -DBL_MAX}},
      {"no columns, sum", matrix_sum, 2, 3, 0, {}, 3, 1, {0, 0, 0}},
      {"no columns, dim 1", matrix_sum, 1, 3, 0, {}, 1, 0, {}},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    host::CallScope call;
    Matrix* src = matrix("S", 0, 0);
    // matrix() would turn 3x0 into a 0x0 placeholder; this call keeps the 3 rows that the cases
    // without columns need.
    matrix_init_ptr(src, row.rows, row.cols);
    // The input is listed row by row: with 5 columns, k = 7 goes to row 1, column 2. Without
    // columns the list is empty, so there is no division by zero.
    for (std::size_t k = 0; k < row.in.size(); ++k)
      src->colptr[k % row.cols][k / row.cols] = row.in[k];
    const std::vector<double> before = row_major(src);
    double* block = src->data;

    Matrix* d = matrix("D", 0, 0);
    row.f(d, src, row.dim);
    EXPECT_EQ(d->rows, row.want_rows);
    EXPECT_EQ(d->cols, row.want_cols);
    // Comparing bits lets a NaN match itself and tells -0 from +0, which == would not.
    EXPECT_EQ(bits(row_major(d)), bits(row.want));
    EXPECT_EQ(src->data, block); // the source keeps its storage and values
    EXPECT_EQ(bits(row_major(src)), bits(before));

    // Into a destination of the result's shape: the same result over whatever it held.
    matrix_clear(d, 42.0);
    row.f(d, src, row.dim);
    EXPECT_EQ(bits(row_major(d)), bits(row.want));

    // Into the source itself.
    row.f(src, src, row.dim);
    // The in-place call comes last because it replaces the source's values and shape, which the
    // checks above still need.
    EXPECT_EQ(src->rows, row.want_rows);
    EXPECT_EQ(src->cols, row.want_cols);
    EXPECT_EQ(bits(row_major(src)), bits(row.want));
  }
}

TEST(Reduce, SizingRuleAndPlaceholderSource) {
  for (const Named& r : kReductions) {
    SCOPED_TRACE(r.name);
    host::CallScope call;
    Matrix* src = make("S", 2, 3, {1, 2, 3, 4, 5, 6});
    Matrix* same = matrix("D", 1, 3);
    // The marker must survive in the destination that already has the result's shape, 1x3, and be
    // reset in the one that has to become 2x1.
    same->type = 1;
    double* block = same->data;
    r.f(same, src, 1);
    EXPECT_EQ(same->data, block);
    EXPECT_EQ(same->type, 1);
    Matrix* other = matrix("E", 1, 3);
    other->type = 1;
    r.f(other, src, 2);
    EXPECT_EQ(other->rows, 2);
    EXPECT_EQ(other->cols, 1);
    EXPECT_EQ(other->type, 0);

    Matrix* d = matrix("F", 0, 0);
    // A placeholder source counts as 0x0 and raises no error: dim 2 gives 0x1 and dim 1 gives 1x0.
    r.f(d, matrix("P", 0, 0), 2);
    EXPECT_EQ(d->rows, 0);
    EXPECT_EQ(d->cols, 1);
    r.f(d, matrix("P", 0, 0), 1);
    EXPECT_EQ(d->rows, 1);
    EXPECT_EQ(d->cols, 0);
  }
}

// The dimension has to be checked before the destination is resized or written, or the 7 would be
// lost. The in-place call shows the same for the source. The message names matrix_sum whichever
// reduction was called.
TEST(Reduce, BadDimLeavesTheDestinationAsItWas) {
  for (const Named& r : kReductions) {
    for (int dim : {0, 3, -1}) {
      SCOPED_TRACE(std::string(r.name) + " dim " + std::to_string(dim));
      host::CallScope call;
      Matrix* src = make("S", 2, 2, {1, 2, 3, 4});
      Matrix* d = make("D", 1, 1, {7});
      EXPECT_EQ(raised([&] { r.f(d, src, dim); }), "matrix_sum: dim must be 1 or 2\n");
      EXPECT_EQ(row_major(d), std::vector<double>{7});
      EXPECT_EQ(raised([&] { r.f(src, src, dim); }), "matrix_sum: dim must be 1 or 2\n");
      EXPECT_EQ(row_major(src), (std::vector<double>{1, 2, 3, 4}));
    }
  }
}

TEST(Reduce, SumsumAndLength) {
  host::CallScope call;
  // Added from left to right, the first two values overflow to infinity, and adding -1e308 leaves
  // it there.
  EXPECT_EQ(matrix_sumsum(make("A", 1, 3, {1e308, 1e308, -1e308})), kInf);
  EXPECT_EQ(matrix_sumsum(make("A", 2, 2, {1, 2, 3, 4})), 10.0);
  Matrix* released = matrix("R", 2, 2);
  matrix_free(released);
  // A released matrix is still initialized and has no elements, so its sum is 0, while a
  // placeholder raises an error.
  EXPECT_EQ(matrix_sumsum(released), 0.0);
  EXPECT_EQ(raised([] { matrix_sumsum(matrix("P", 0, 0)); }),
            "matrix_sumsum: input not initialized\n");

  // The length is the larger dimension even when the other is 0: 3x0 gives 3, where MATLAB's own
  // length gives 0 for an empty array.
  struct Row {
    int rows, cols, want;
  } shapes[] = {{3, 5, 5}, {5, 3, 5}, {3, 0, 3}, {0, 0, 0}, {1, 1, 1}};
  for (const Row& s : shapes) {
    SCOPED_TRACE(std::to_string(s.rows) + "x" + std::to_string(s.cols));
    Matrix* m = matrix("M", 0, 0);
    // Makes the 3x0 and 0x0 cases initialized; left as placeholders they would raise the error
    // checked at the end.
    matrix_init_ptr(m, s.rows, s.cols);
    EXPECT_EQ(matrix_length(m), s.want);
  }
  EXPECT_EQ(matrix_length(released), 0);
  EXPECT_EQ(raised([] { matrix_length(matrix("P", 0, 0)); }),
            "matrix_length: input not initialized\n");
}

} // namespace
