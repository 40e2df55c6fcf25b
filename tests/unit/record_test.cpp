// Tests of the Matrix record: creation, sizing, release, names and host conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixtures.h"
#include "host.h"
#include "mmatrix.h"

namespace {

// The column is chosen first, because colptr[c] points at the start of column c; r and c count
// from 0.
double at(const Matrix* m, int r, int c) {
  return m->colptr[c][r];
}

// A dimension that is zero or negative makes a placeholder: isinit 0, no data, and 0x0 whatever
// was asked, so 0x5 reports no columns either. An option such as "*i:" is not part of the name,
// "*m" without a colon leaves the name empty, and a name of 40 characters is cut to 31.
TEST(Record, CreationTable) {
  struct Row {
    const char* name;
    int rows, cols;
    int isinit, want_rows, want_cols;
    const char* want_name;
  } rows[] = {
      {"A", 0, 5, 0, 0, 0, "A"},
      {"A", 5, 0, 0, 0, 0, "A"},
      {"A", -3, 2, 0, 0, 0, "A"},
      {"A", 2, 3, 1, 2, 3, "A"},
      {"A", 1, 7, 1, 1, 7, "A"},
      {"A", 7, 1, 1, 7, 1, "A"},
      {"*i:B", 0, 2, 0, 0, 0, "B"},
      {"*m", 0, 1, 0, 0, 0, ""},
      {"0123456789012345678901234567890123456789", 1, 1, 1, 1, 1,
       "0123456789012345678901234567890"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.rows) + "x" +
                 std::to_string(row.cols));
    host::CallScope call;
    Matrix* m = matrix(row.name, row.rows, row.cols);
    EXPECT_EQ(m->isinit, row.isinit);
    EXPECT_EQ(m->rows, row.want_rows);
    EXPECT_EQ(m->cols, row.want_cols);
    EXPECT_EQ(m->type, 0);
    EXPECT_STREQ(m->name, row.want_name);
    EXPECT_EQ(m->data == nullptr, row.isinit == 0);
    // Runs only for real matrices, since a placeholder has no rows or columns; without initial
    // values each element must start at zero.
    for (int i = 0; i < m->rows * m->cols; ++i)
      EXPECT_EQ(m->data[i], 0.0);
    // The columns lie one after another in a single block, so column c starts c * rows elements
    // in.
    for (int c = 0; c < m->cols; ++c)
      EXPECT_EQ(m->colptr[c], m->data + c * m->rows);
  }
}

// Values are given row by row but stored column by column: the rows (1 2 3) and (4 5 6) lie in
// memory as 1 4 2 5 3 6.
TEST(Record, Initializers) {
  host::CallScope call;
  Matrix* m = matrix("*m:M", 2, 3, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0);
  const double want[] = {1, 4, 2, 5, 3, 6};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(m->data[i], want[i]);
  EXPECT_STREQ(m->name, "M");
  Matrix* k = matrix("*i:K", 2, 2, 1, 2, 3, 4);
  // The two off-diagonal elements differ, so a matrix filled column by column would fail here.
  EXPECT_EQ(at(k, 0, 1), 2.0);
  EXPECT_EQ(at(k, 1, 0), 3.0);
  // A placeholder reads none of the values, whatever their number.
  EXPECT_EQ(matrix("*i:P", 0, 3, 1, 2)->isinit, 0);
}

TEST(Record, Messages) {
  host::CallScope call;
  // The calls run while this table is being built, in the order of its rows, and the loop below
  // only compares the texts they left.
  struct Row {
    const char* what;
    std::string text;
    std::string want;
  } rows[] = {
      {"bad option", raised([] { matrix("*x:A", 1, 1); }), "matrix(): unrecognized option\n"},
      {"lone star", raised([] { matrix("*", 1, 1); }), "matrix(): unrecognized option\n"},
      {"too few values", raised([] { matrix("*m:A", 2, 2, 1.0, 2.0); }),
       "matrix(): 2 values given for a 2x2 matrix\n"},
      {"free placeholder", raised([] { matrix_free(matrix("A", 0, 5)); }),
       "Tried to matrix_free() a matrix that was not initialized\n"},
      {"clear placeholder", raised([] { matrix_clear(matrix("A", 0, 0), 1.0); }),
       "matrix_clear() must have a defined matrix\n"},
      {"negative init", raised([] { matrix_init_ptr(matrix("A", 0, 0), -1, 2); }),
       "matrix_init_ptr: dimensions must not be negative\n"},
      {"negative resize", raised([] { matrix_resize(matrix("A", 0, 0), 2, -1); }),
       "matrix_resize: dimensions must not be negative\n"},
      {"too large", raised([] { matrix("huge", 2147483647, 2147483647); }),
       "matrix(): matrix huge failed to allocate 2147483647x2147483647 doubles (more than 2^64 "
       "bytes)\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.text, row.want);
  }
  // This is the console output of all the calls in the table together, one line in total, so a
  // call that starts or stops printing breaks it.
  EXPECT_EQ(host::take_console(), "name = A\n");
}

// The size is 2^30 * 2^30 * 8 = 2^63 bytes, which still fits an unsigned 64-bit count, so the
// message gives the exact number. The "huge" matrix of the test above needs nearly 2^65 bytes and
// gets the other wording.
TEST(Record, FailedAllocationNamesTheRecordAndLeavesItEmpty) {
  host::CallScope call;
  Matrix* m = matrix("big", 0, 0);
  EXPECT_EQ(raised([&] { matrix_init_ptr(m, 1 << 30, 1 << 30); }),
            "matrix_init_ptr: matrix big failed to allocate 1073741824x1073741824 doubles "
            "(9223372036854775808 bytes)\n");
  // A failed call must leave no dimensions without storage behind them, or later loops over rows
  // and columns would follow null pointers.
  EXPECT_EQ(m->rows, 0);
  EXPECT_EQ(m->data, nullptr);
  EXPECT_EQ(m->colptr, nullptr);
}

TEST(Record, FreeTwiceAndReuse) {
  host::CallScope call;
  Matrix* m = matrix("A", 2, 2);
  matrix_free(m);
  matrix_free(m); // a released record releases nothing and raises nothing
  EXPECT_EQ(m->rows, 0);
  EXPECT_EQ(m->cols, 0);
  // A released record is 0x0 yet still initialized. That sets it apart from a placeholder, for
  // which matrix_free and matrix_clear raise an error.
  EXPECT_EQ(m->isinit, 1);
  matrix_clear(m, 3.0); // no elements, no message
  matrix_init_ptr(m, 3, 1);
  EXPECT_EQ(m->rows, 3);
}

TEST(Record, InitPtrKeepsStorageOfTheSameShape) {
  host::CallScope call;
  Matrix* m = matrix("A", 2, 3);
  // The type is set by hand as a marker: it survives where storage is kept and returns to 0 where
  // the record is shaped anew.
  m->type = 1;
  matrix_clear(m, 7.0);
  double* block = m->data;
  matrix_init_ptr(m, 2, 3);
  // The same address shows that the block was reused; the elements are zeroed even so, unlike in
  // matrix_resize.
  EXPECT_EQ(m->data, block);
  EXPECT_EQ(m->type, 1);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(m->data[i], 0.0);
  // 3x2 also has six elements, but it is another shape: rows and columns are compared, not the
  // element count.
  matrix_init_ptr(m, 3, 2);
  EXPECT_EQ(m->type, 0);
  EXPECT_EQ(m->rows, 3);

  // An empty shape given here makes an initialized record with non-null data, where matrix() would
  // make a placeholder. With 0 rows each column starts at offset c * 0, so all the column pointers
  // are equal.
  matrix_init_ptr(m, 0, 4);
  EXPECT_EQ(m->isinit, 1);
  ASSERT_NE(m->data, nullptr);
  for (int c = 0; c < 4; ++c)
    EXPECT_EQ(m->colptr[c], m->data);
}

TEST(Record, ResizeAndSizingRule) {
  host::CallScope call;
  Matrix* m = matrix("A", 2, 2);
  matrix_clear(m, 5.0);
  m->type = 1;
  matrix_resize(m, 2, 2);
  // The last element still holds 5, so asking for the present shape changes nothing.
  EXPECT_EQ(m->data[3], 5.0);
  EXPECT_EQ(m->type, 1);
  matrix_resize(m, 1, 3);
  // None of the old fives is carried over into a new shape.
  EXPECT_EQ(m->data[2], 0.0);
  EXPECT_EQ(m->type, 0);

  Matrix* p = matrix("P", 0, 0);
  matrix_resize(p, 2, 1);
  EXPECT_EQ(p->isinit, 1);
  EXPECT_EQ(p->rows, 2);

  // The sizing rule: same shape untouched, other shape and placeholder zero-filled.
  matrix_clear(m, 9.0);
  m->type = 1;
  matrix_size_dest(m, 1, 3);
  EXPECT_EQ(m->data[0], 9.0);
  EXPECT_EQ(m->type, 1);
  // 1x3 and 3x1 both have three elements, so a rule based on the count alone would wrongly keep
  // the nines.
  matrix_size_dest(m, 3, 1);
  EXPECT_EQ(m->data[0], 0.0);
  EXPECT_EQ(m->type, 0);
  Matrix* q = matrix("Q", 0, 0);
  matrix_size_dest(q, 2, 2);
  EXPECT_EQ(q->isinit, 1);
}

TEST(Record, NullAndName) {
  host::CallScope call;
  Matrix* m = matrix("A", 2, 2);
  double* block = m->data;
  matrix_null(m);
  EXPECT_EQ(m->data, nullptr);
  // Only the pointers are dropped. The record still counts as initialized, so isinit by itself
  // does not promise that data can be read.
  EXPECT_EQ(m->isinit, 1);
  EXPECT_EQ(host::live_blocks(), 3u); // header, elements and column table: nothing released
  (void)block;
  matrix_name(m, "a name much longer than thirty-one characters");
  // The kept part is 31 characters long, the same limit as at creation.
  EXPECT_STREQ(m->name, "a name much longer than thirty-");
  EXPECT_EQ(matrix_isinit(m), 1);
}

TEST(Record, HostConversion) {
  host::CallScope call;
  host::Array a = host::make_double(2, 3, {1, 2, 3, 4, 5, 6});
  Matrix* m = matlab_to_matrix(a.get());
  EXPECT_STREQ(m->name, "matlab");
  EXPECT_EQ(m->rows, 2);
  EXPECT_EQ(m->cols, 3);
  EXPECT_EQ(at(m, 1, 2), 6.0);
  mxArray* back = matrix_to_matlab(m);
  EXPECT_EQ(mxGetM(back), 2u);
  EXPECT_EQ(host::values(back), host::values(a.get()));
  // A placeholder converts to an array without rows and raises no error.
  EXPECT_EQ(mxGetM(matrix_to_matlab(matrix("P", 0, 0))), 0u);

  struct Row {
    int rows, cols;
  } shapes[] = {{2, 2}, {3, 5}, {5, 3}, {1, 4}, {4, 1}, {0, 0}};
  for (const Row& s : shapes) {
    SCOPED_TRACE(std::to_string(s.rows) + "x" + std::to_string(s.cols));
    // The 0x0 shape gives a placeholder here, and the conversion must still put an array in the
    // slot.
    Matrix* t = matrix("T", s.rows, s.cols);
    // Each element gets a different value, so a misplaced one cannot go unnoticed.
    for (int i = 0; i < s.rows * s.cols; ++i)
      t->data[i] = i + 1;
    mxArray* slot = nullptr;
    matrix_to_matlab_old(t, &slot);
    ASSERT_NE(slot, nullptr);
    // The older conversion transposes: a 3x5 matrix becomes a 5x3 array, and element (j, i) of the
    // matrix is found at d[j * cols + i].
    EXPECT_EQ(mxGetM(slot), (size_t)t->cols);
    EXPECT_EQ(mxGetN(slot), (size_t)t->rows);
    const double* d = mxGetPr(slot);
    for (int i = 0; i < t->cols; ++i)
      for (int j = 0; j < t->rows; ++j)
        EXPECT_EQ(d[j * t->cols + i], at(t, j, i));
  }
  host::Array two = host::make_double(2, 2, {1, 3, 2, 4});
  mxArray* slot = nullptr;
  matrix_to_matlab_old(matlab_to_matrix(two.get()), &slot);
  // The input held 1, 3, 2, 4, so the two middle values have changed places.
  EXPECT_EQ(host::values(slot), (std::vector<double>{1, 2, 3, 4}));
}

TEST(Record, ConversionRejectsWhatIsNotRealDouble) {
  host::CallScope call;
  const std::string want = "matlab_to_matrix: the array must be real, full and double\n";
  // Each array breaks one of the conditions in the message or more: complex, sparse, integer and
  // cell. All of them get the same text.
  host::Array arrays[] = {host::make_complex(1, 1), host::make_sparse(2, 2),
                          host::make_class(host::Class::Int8, 1, 2),
                          host::make_class(host::Class::Cell, 1, 1)};
  for (const host::Array& a : arrays)
    EXPECT_EQ(raised([&] { matlab_to_matrix(a.get()); }), want);
}

} // namespace
