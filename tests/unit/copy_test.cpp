// Tests of copying, sub-matrices and tiling.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures.h"
#include "nonfinite.h"

namespace {

// A rows x cols record whose elements are 1, 2, 3, ... row by row.
Matrix* counting(const char* name, int rows, int cols) {
  // The product is formed in size_t, so it cannot overflow int. Element (r, c) comes out as r *
  // cols + c + 1, which is how the expected values below are found: in a 3 x 5 record, row 1,
  // column 1 holds 1 * 5 + 1 + 1 = 7.
  std::vector<double> v((std::size_t)rows * cols);
  for (std::size_t k = 0; k < v.size(); ++k)
    v[k] = (double)(k + 1);
  return make(name, rows, cols, v);
}

TEST(Copy, CopiesBitsKeepsNameAndSizesByInitPtr) {
  host::CallScope call;
  Matrix* src = make("S", 3, 2, {1, -0.0, kNaN, kInf, -kInf, 5e-324});
  Matrix* dst = matrix("D", 0, 0);
  matrix_copy(dst, src);
  EXPECT_EQ(dst->rows, 3);
  EXPECT_EQ(dst->cols, 2);
  EXPECT_STREQ(dst->name, "D");
  EXPECT_EQ(dst->type, 0);
  // Compared as bit patterns because == on doubles would reject the copied NaN and would accept
  // 0.0 in place of -0.0.
  EXPECT_EQ(bits(row_major(dst)), bits(row_major(src)));

  // The same shape keeps storage and type; another shape gets fresh storage and type 0.
  Matrix* same = make("E", 3, 2, {9, 9, 9, 9, 9, 9});
  // Type is set by hand to a value other than 0, so a copy that reset it would show up below.
  same->type = 1;
  double* block = same->data;
  matrix_copy(same, src);
  EXPECT_EQ(same->data, block);
  EXPECT_EQ(same->type, 1);
  EXPECT_EQ(bits(row_major(same)), bits(row_major(src)));
  // F has six elements like the source but in a 2 x 3 shape, so this checks that the shape, not
  // the element count, decides whether type is reset.
  Matrix* other = matrix("F", 2, 3);
  other->type = 1;
  matrix_copy(other, src);
  EXPECT_EQ(other->rows, 3);
  EXPECT_EQ(other->type, 0);

  // An empty source gives a sized destination with no elements.
  Matrix* empty = matrix("G", 2, 2);
  // G starts as 2 x 2, so the copy has to shrink it to zero rows and still leave it marked as
  // initialized.
  matrix_copy(empty, matrix("P", 0, 0));
  EXPECT_EQ(empty->rows, 0);
  EXPECT_EQ(empty->isinit, 1);
}

// Source and destination share one block here. Checking the address as well as the values rules
// out a copy that moves the record to new storage.
TEST(Copy, OntoItselfLeavesTheRecordAsItWas) {
  host::CallScope call;
  Matrix* a = make("A", 2, 3, {1, 2, 3, 4, 5, 6});
  double* block = a->data;
  matrix_copy(a, a);
  EXPECT_EQ(a->data, block);
  EXPECT_EQ(row_major(a), (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

// Ranges are zero-based and inclusive, columns before rows, so the result has r1 - r0 + 1 rows and
// c1 - c0 + 1 columns. For the middle of 3x5, row 1 holds 6..10 and row 2 holds 11..15; columns
// 1..3 give 7, 8, 9 and 12, 13, 14. An empty range is written with its end one below its start,
// and that start may lie one past the last index, as in rows 2..1 of two.
TEST(Reindex, Blocks) {
  struct Row {
    const char* what;
    int rows, cols, c0, c1, r0, r1;
    int want_rows, want_cols;
    std::vector<double> want;
  } table[] = {
      {"row 0, columns 1 and 2", 2, 3, 1, 2, 0, 0, 1, 2, {2, 3}},
      {"column 0 whole", 2, 3, 0, 0, 0, 1, 2, 1, {1, 4}},
      {"all of it", 2, 3, 0, 2, 0, 1, 2, 3, {1, 2, 3, 4, 5, 6}},
      {"middle of 3x5", 3, 5, 1, 3, 1, 2, 2, 3, {7, 8, 9, 12, 13, 14}},
      {"last corner of 5x3", 5, 3, 2, 2, 4, 4, 1, 1, {15}},
      {"1xn", 1, 5, 3, 4, 0, 0, 1, 2, {4, 5}},
      {"nx1", 5, 1, 0, 0, 1, 3, 3, 1, {2, 3, 4}},
      {"empty column range", 2, 3, 1, 0, 0, 1, 2, 0, {}},
      {"empty row range", 2, 3, 0, 2, 2, 1, 0, 3, {}},
      {"empty ranges on a placeholder", 0, 0, 0, -1, 0, -1, 0, 0, {}},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    host::CallScope call;
    Matrix* src = row.rows ? counting("S", row.rows, row.cols) : matrix("S", 0, 0);
    const std::vector<double> before = row_major(src);
    Matrix* dst = matrix("D", 0, 0);
    matrix_reindex(dst, src, row.c0, row.c1, row.r0, row.r1);
    EXPECT_EQ(dst->rows, row.want_rows);
    EXPECT_EQ(dst->cols, row.want_cols);
    EXPECT_EQ(row_major(dst), row.want);
    EXPECT_EQ(row_major(src), before);

    // A sub-matrix of a record into that record itself.
    if (row.rows) {
      // This has to come last in the pass, since it overwrites the source that the checks above
      // compare with its earlier values.
      matrix_reindex(src, src, row.c0, row.c1, row.r0, row.r1);
      EXPECT_EQ(src->rows, row.want_rows);
      EXPECT_EQ(src->cols, row.want_cols);
      EXPECT_EQ(row_major(src), row.want);
      EXPECT_STREQ(src->name, "S");
    }
  }
}

// Only an end exactly one below the start counts as empty, so columns 2..0 and rows 1..-1 are
// refused. In the last entry c1 - c0 + 1 does not fit in an int, so the range check must reach its
// answer without relying on that difference.
TEST(Reindex, RangesOutsideTheSourceAreErrors) {
  struct Row {
    int c0, c1, r0, r1;
    const char* want;
  } table[] = {
      {0, 3, 0, 0, "matrix_reindex: column range outside the source\n"},
      {-1, 0, 0, 0, "matrix_reindex: column range outside the source\n"},
      {2, 0, 0, 0, "matrix_reindex: column range outside the source\n"},
      {3, 3, 0, 0, "matrix_reindex: column range outside the source\n"},
      {0, 0, 0, 2, "matrix_reindex: row range outside the source\n"},
      {0, 0, -1, -1, "matrix_reindex: row range outside the source\n"},
      {0, 0, 1, -1, "matrix_reindex: row range outside the source\n"},
      {-2147483647 - 1, 2147483647, 0, 0, "matrix_reindex: column range outside the source\n"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(std::to_string(row.c0) + ".." + std::to_string(row.c1) + ", " +
                 std::to_string(row.r0) + ".." + std::to_string(row.r1));
    host::CallScope call;
    Matrix* src = counting("S", 2, 3);
    Matrix* dst = make("D", 1, 1, {7});
    // A call that raised nothing would yield an empty string here, so accepting a bad range fails
    // the comparison too.
    EXPECT_EQ(raised([&] { matrix_reindex(dst, src, row.c0, row.c1, row.r0, row.r1); }), row.want);
    EXPECT_EQ(row_major(dst), std::vector<double>{7}); // nothing was written
  }
  host::CallScope call;
  // A placeholder has no column 0, so 0..0 is refused where 0..-1 was accepted above. Both ranges
  // are outside here, and the text names the columns.
  EXPECT_EQ(raised([] { matrix_reindex(matrix("D", 0, 0), matrix("P", 0, 0), 0, 0, 0, 0); }),
            "matrix_reindex: column range outside the source\n");
}

// The first count repeats down and the second across: 2 x 2 tiled 2 by 3 gives 4 x 6. The same
// destination serves call after call, so each result must also replace the shape left by the one
// before.
TEST(Repmat, Tiles) {
  host::CallScope call;
  Matrix* a = make("A", 2, 2, {1, 2, 3, 4});
  Matrix* d = matrix("D", 0, 0);
  matrix_repmat(d, a, 2, 3);
  EXPECT_EQ(d->rows, 4);
  EXPECT_EQ(d->cols, 6);
  EXPECT_EQ(row_major(d), (std::vector<double>{1, 2, 1, 2, 1, 2, 3, 4, 3, 4, 3, 4, //
                                               1, 2, 1, 2, 1, 2, 3, 4, 3, 4, 3, 4}));
  EXPECT_EQ(row_major(a), (std::vector<double>{1, 2, 3, 4}));

  Matrix* odd = counting("O", 1, 3);
  matrix_repmat(d, odd, 3, 1);
  EXPECT_EQ(row_major(d), (std::vector<double>{1, 2, 3, 1, 2, 3, 1, 2, 3}));
  matrix_repmat(d, counting("C", 3, 1), 1, 2);
  EXPECT_EQ(row_major(d), (std::vector<double>{1, 1, 2, 2, 3, 3}));

  // In place: A becomes its own rows followed by a copy of them.
  matrix_repmat(a, a, 2, 1);
  EXPECT_EQ(a->rows, 4);
  EXPECT_EQ(row_major(a), (std::vector<double>{1, 2, 3, 4, 1, 2, 3, 4}));
  matrix_repmat(a, a, 1, 1);
  EXPECT_EQ(row_major(a), (std::vector<double>{1, 2, 3, 4, 1, 2, 3, 4}));

  // A zero count empties one dimension while the other is still multiplied out: 1 x 3 tiled 0 by 2
  // is 0 x 6, and 2 by 0 is 2 x 0.
  matrix_repmat(d, odd, 0, 2);
  EXPECT_EQ(d->rows, 0);
  EXPECT_EQ(d->cols, 6);
  matrix_repmat(d, odd, 2, 0);
  EXPECT_EQ(d->rows, 2);
  EXPECT_EQ(d->cols, 0);

  // Results without elements, however many tiles: at once.
  matrix_repmat(d, odd, 2147483647, 0);
  EXPECT_EQ(d->rows, 2147483647);
  EXPECT_EQ(d->cols, 0);
  Matrix* none = matrix("N", 0, 0);
  matrix_repmat(d, none, 1 << 30, 1 << 30);
  EXPECT_EQ(d->rows, 0);
  EXPECT_EQ(d->cols, 0);
  // This gives the record zero rows but three columns, so the tiled result keeps a width of 3 * 2
  // = 6.
  matrix_init_ptr(none, 0, 3);
  matrix_repmat(d, none, 1 << 30, 2);
  EXPECT_EQ(d->rows, 0);
  EXPECT_EQ(d->cols, 6);
}

TEST(Repmat, CountsOutsideTheContractAreErrors) {
  host::CallScope call;
  Matrix* a = counting("A", 2, 3);
  Matrix* d = matrix("D", 0, 0);
  EXPECT_EQ(raised([&] { matrix_repmat(d, a, -1, 1); }),
            "matrix_repmat: counts must not be negative\n");
  EXPECT_EQ(raised([&] { matrix_repmat(d, a, 1, -1); }),
            "matrix_repmat: counts must not be negative\n");
  const std::string too_big =
      "matrix_repmat: result would have more than 2147483647 rows or columns\n";
  // Two rows times 1073741824 is 2147483648, one more than an int holds. Below, three columns
  // times 715827883 is 2147483649, and one tile fewer would fit.
  EXPECT_EQ(raised([&] { matrix_repmat(d, a, 1073741824, 1); }), too_big);
  EXPECT_EQ(raised([&] { matrix_repmat(d, a, 1, 715827883); }), too_big);
  EXPECT_EQ(d->isinit, 0); // the destination was not touched
}

TEST(CopyGroup, SizingRule) {
  // reindex and repmat size their destination by the rule: a placeholder and another shape get
  // fresh storage with type 0, the same shape keeps storage and type.
  host::CallScope call;
  Matrix* a = counting("A", 2, 3);
  Matrix* same = matrix("D", 2, 3);
  same->type = 1;
  double* block = same->data;
  // The ranges cover the whole 2 x 3 source, so the result has the destination's own shape and the
  // block must stay.
  matrix_reindex(same, a, 0, 2, 0, 1);
  EXPECT_EQ(same->data, block);
  EXPECT_EQ(same->type, 1);
  matrix_repmat(same, a, 1, 1);
  EXPECT_EQ(same->data, block);
  EXPECT_EQ(same->type, 1);
  EXPECT_EQ(row_major(same), row_major(a));

  Matrix* other = matrix("E", 3, 3);
  other->type = 1;
  matrix_repmat(other, a, 1, 2);
  EXPECT_EQ(other->rows, 2);
  EXPECT_EQ(other->cols, 6);
  EXPECT_EQ(other->type, 0);
  a->type = 1;
  matrix_reindex(a, a, 1, 1, 0, 1); // in place, another shape: type 0 as well
  EXPECT_EQ(a->type, 0);
}

} // namespace
