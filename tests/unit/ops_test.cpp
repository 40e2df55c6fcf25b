// Tests of the element-wise operators and comparisons.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures.h"
#include "nonfinite.h"

#if defined(__linux__) && defined(__x86_64__) && defined(__GLIBC__)
#include <dlfcn.h>
#endif

namespace {

// Runs matrix_op, matrix_int, matrix_add and matrix_equal on small matrices and checks the shape,
// the values and the error text they give. Matrices are made inside a host::CallScope, results are
// read back mostly through row_major, and failures are caught as text through raised. Values are
// compared through bits where the sign of a zero counts, since == takes -0.0 and 0.0 as equal.
// Many cases call again with the destination as an operand, so a statement often depends on what
// the one before it left in a or b.
TEST(Op, ScalarOperators) {
  const std::vector<double> x = {-2, -0.0, 0.0, 1.5, 3, kNaN};
  // Comparison rows want 1 or 0, and 0 wherever either side is NaN, even for "s>=" and "s==".
  struct Row {
    const char* op;
    double s;
    std::vector<double> want;
  } table[] = {
      {"s*", 2, {-4, -0.0, 0.0, 3, 6, kNaN}},
      {"s+", 1, {-1, 1, 1, 2.5, 4, kNaN}},
      {"s-", 1, {-3, -1, -1, 0.5, 2, kNaN}},
      {"s/", 2, {-1, -0.0, 0.0, 0.75, 1.5, kNaN}},
      {"s/", 0, {-kInf, kNaN, kNaN, kInf, kInf, kNaN}},
      {"s.^", 2, {4, 0.0, 0.0, 2.25, 9, kNaN}},
      {"s<", 1.5, {1, 1, 1, 0, 0, 0}},
      {"s>", 1.5, {0, 0, 0, 0, 1, 0}},
      {"s<=", 1.5, {1, 1, 1, 1, 0, 0}},
      {"s>=", 1.5, {0, 0, 0, 1, 1, 0}},
      {"s==", 0, {0, 1, 1, 0, 0, 0}},
      {"s==", -0.0, {0, 1, 1, 0, 0, 0}},
      {"s<", kNaN, {0, 0, 0, 0, 0, 0}},
      {"s>=", kNaN, {0, 0, 0, 0, 0, 0}},
      {"s==", kNaN, {0, 0, 0, 0, 0, 0}},
      // Two-character operators do not look at what follows them.
      {"s<=x", 1.5, {1, 1, 1, 1, 0, 0}},
      {"s.^2", 3, {-8, -0.0, 0.0, 3.375, 27, kNaN}},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(std::string(row.op) + " " + std::to_string(row.s));
    host::CallScope call;
    Matrix* a = make("A", 2, 3, x);
    Matrix* d = matrix("D", 0, 0);
    // The number comes from row.s, not from the text: "s.^2" with 3 turns -2 into -8, not 4.
    matrix_op(d, a, row.op, row.s);
    EXPECT_EQ(d->rows, 2);
    EXPECT_EQ(d->cols, 3);
    // The results of the arithmetic rows carry their sign bits; NaN bits are compared as NaN.
    const std::vector<double> got = row_major(d);
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (std::isnan(row.want[i])) {
        EXPECT_TRUE(std::isnan(got[i])) << i;
      } else {
        // Bits tell -0.0 from 0.0: "s*" by 2 must keep -0.0, while "s.^" with 2 must turn it into
        // +0.0.
        EXPECT_EQ(bits(got[i]), bits(row.want[i])) << i;
      }
    }
    // In place gives the same.
    matrix_op(a, a, row.op, row.s);
    // NaN must agree in its bits here too, because the reference is the earlier result and not the
    // table.
    EXPECT_EQ(bits(row_major(a)), bits(got));
  }
}

// "s.^" binds to the first version of glibc's pow so the plug-in loads on old systems: it must
// give the bits of the current version, special cases included.
TEST(Op, PowerHasTheBitsOfTheCurrentPow) {
#if defined(__linux__) && defined(__x86_64__) && defined(__GLIBC__)
  using Pow = double (*)(double, double);
  // dlvsym asks for one named version of the symbol, so the reference does not depend on the
  // version this program itself is linked to. It gives null where the library lacks that version.
  const Pow current = reinterpret_cast<Pow>(dlvsym(RTLD_DEFAULT, "pow", "GLIBC_2.29"));
  if (!current) GTEST_SKIP() << "this C library has no pow@GLIBC_2.29";
  std::vector<double> x = {0.0,     -0.0,  1.0,    -1.0, 2.0,   -2.0, 0.5,  -0.5, 1e-310,
                           -1e-310, 1e308, -1e308, kInf, -kInf, kNaN, 10.0, 3.0};
  // A fixed start value gives the same inputs on every run, so a failure can be repeated.
  std::uint64_t state = 12345;
  for (int i = 0; i < 4000; ++i) { // random bit patterns, every exponent
    // The product and sum wrap modulo 2^64, which is well defined for unsigned integers.
    state = state * 6364136223846793005u + 1442695040888963407u;
    x.push_back(from_bits(state));
    // The shift leaves 52 bits, which fill the fraction under a fixed exponent, giving a value
    // from 0.5 up to 1. The factors then spread it over magnitudes of about 0.5 to 9, negative for
    // even i: i = 0 multiplies by -1, i = 1 by 2.
    x.push_back(from_bits(0x3fe0000000000000u | (state >> 12)) * (i % 2 ? 1 : -1) * (1 + i % 9));
  }
  // The exponents cover odd integers, which keep a negative base's sign, fractions, which make NaN
  // of a finite negative one, and the edge of underflow: 0.5 to the power 1075 is half the
  // smallest subnormal, 2^-1074.
  const double ss[] = {0.0,  -0.0,  1.0,     -1.0, 2.0,    3.0,     -3.0,
                       0.5,  -0.5,  1.0 / 3, 1e10, -1e10,  1e300,   -1e300,
                       kInf, -kInf, kNaN,    2.5,  1075.0, -1075.0, 7e-3};
  for (double s : ss) {
    SCOPED_TRACE(s);
    host::CallScope call;
    Matrix* a = make("A", 1, (int)x.size(), x);
    // The call overwrites a, so a new one is made for each exponent and the reference reads x
    // instead.
    matrix_op(a, a, "s.^", s);
    for (std::size_t i = 0; i < x.size(); ++i)
      ASSERT_EQ(bits(a->data[i]), bits(current(x[i], s))) << x[i];
  }
#else
  GTEST_SKIP() << "pow is bound to an older version on Linux x86-64 with glibc only";
#endif
}

TEST(Op, MatrixOperators) {
  // Text after ".*" is ignored, whereas Messages expects "+x" to be refused.
  struct Row {
    const char* op;
    std::vector<double> want;
  } table[] = {
      {".*", {5, 12, 21, 32, 45}},
      {".*anything", {5, 12, 21, 32, 45}},
      {"+", {6, 8, 10, 12, 14}},
      {"-", {-4, -4, -4, -4, -4}},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.op);
    host::CallScope call;
    Matrix* a = make("A", 1, 5, {1, 2, 3, 4, 5});
    Matrix* b = make("B", 1, 5, {5, 6, 7, 8, 9});
    Matrix* d = matrix("D", 0, 0);
    matrix_op(d, a, row.op, b);
    EXPECT_EQ(row_major(d), row.want);
    // The destination may be the source or the operand.
    Matrix* a2 = make("A", 1, 5, {1, 2, 3, 4, 5});
    // a2 is a second copy because a must still hold 1 to 5 for the call that writes into b.
    matrix_op(a2, a2, row.op, b);
    EXPECT_EQ(row_major(a2), row.want);
    // This call comes last as it destroys b. "-" must still give 1 - 5 = -4 here, so the operand
    // order may not flip when b is the destination.
    matrix_op(b, a, row.op, b);
    EXPECT_EQ(row_major(b), row.want);
  }
}

TEST(Op, Messages) {
  const std::string unknown = "matrix_op: did not recognize operator\n";
  // The two overloads take separate sets of operators: "+" is refused with a scalar and "s*" with
  // a matrix. "s<x" is refused although "s<=x" is accepted.
  struct Row {
    const char* op;
    bool scalar;
  } table[] = {{"s*x", true}, {"s", true},  {"", true},  {"s<x", true},
               {"s=", true},  {"*", true},  {"+", true}, {"+x", false},
               {"-+", false}, {".", false}, {"", false}, {"s*", false}};
  for (const Row& row : table) {
    SCOPED_TRACE(std::string(row.op) + (row.scalar ? " with a scalar" : " with a matrix"));
    host::CallScope call;
    Matrix* a = make("A", 1, 2, {1, 2});
    // Starts at 3 x 3 so that the 1 x 2 found after the error can only come from sizing.
    Matrix* d = matrix("D", 3, 3);
    EXPECT_EQ(raised([&] {
                if (row.scalar)
                  matrix_op(d, a, row.op, 1.0);
                else
                  matrix_op(d, a, row.op, a);
              }),
              unknown);
    // The destination was sized before the operator was looked at.
    EXPECT_EQ(d->rows, 1);
    EXPECT_EQ(d->cols, 2);
  }

  host::CallScope call;
  Matrix* a = matrix("A", 2, 3);
  Matrix* d = matrix("D", 0, 0);
  EXPECT_EQ(raised([&] { matrix_op(d, a, "+", matrix("B", 3, 2)); }),
            "matrix_op: number of columns must be equal\n");
  // Only the rows differ here. The 3 x 2 operand above differs in both and gets the column
  // message, so columns are checked first.
  EXPECT_EQ(raised([&] { matrix_op(d, a, "+", matrix("B", 3, 3)); }),
            "matrix_op: number of row must be equal\n");
  // The shape is checked before the operator.
  EXPECT_EQ(raised([&] { matrix_op(d, a, "?", matrix("B", 2, 2)); }),
            "matrix_op: number of columns must be equal\n");
  // An operand of another shape that is also the destination is still refused, although sizing
  // the destination gives it the source's shape.
  Matrix* b = matrix("B", 3, 2);
  EXPECT_EQ(raised([&] { matrix_op(b, a, "+", b); }),
            "matrix_op: number of columns must be equal\n");
}

TEST(Op, SizingRule) {
  host::CallScope call;
  Matrix* a = make("A", 2, 3, {1, 2, 3, 4, 5, 6});
  Matrix* same = matrix("D", 2, 3);
  // A mark to watch: it stays 1 while the matrix is kept and goes back to 0 when the shape
  // changes, as for other below.
  same->type = 1;
  double* block = same->data;
  matrix_op(same, a, "s*", 2.0);
  EXPECT_EQ(same->data, block);
  EXPECT_EQ(same->type, 1);
  matrix_int("fix", a, same);
  EXPECT_EQ(same->data, block);
  EXPECT_EQ(same->type, 1);

  // 3 x 2 holds as many elements as 2 x 3, so this shows that the shape decides and not the
  // element count.
  Matrix* other = matrix("E", 3, 2);
  other->type = 1;
  matrix_op(other, a, "-", a);
  EXPECT_EQ(other->rows, 2);
  EXPECT_EQ(other->cols, 3);
  EXPECT_EQ(other->type, 0);

  // A placeholder source behaves as an empty matrix.
  Matrix* d = matrix("F", 2, 2);
  matrix_op(d, matrix("P", 0, 0), "s+", 1.0);
  EXPECT_EQ(d->rows, 0);
  EXPECT_EQ(d->isinit, 1);
}

TEST(Int, Fix) {
  host::CallScope call;
  const std::vector<double> x = {2.7,           -2.7,          -0.5,         3e9,
                                 kNaN,          kInf,          -kInf,        2147483647.9,
                                 -2147483648.9, -2147483649.0, 2147483648.0, -0.0};
  // Values are cut toward zero, and NaN, infinities and results outside the 32-bit int range
  // become -2147483648. The cut comes before the range counts: -2147483648.9 becomes -2147483648
  // and 2147483647.9 becomes 2147483647, both in range.
  const std::vector<double> want = {2,
                                    -2,
                                    0,
                                    -2147483648.0,
                                    -2147483648.0,
                                    -2147483648.0,
                                    -2147483648.0,
                                    2147483647,
                                    -2147483648.0,
                                    -2147483648.0,
                                    -2147483648.0,
                                    0};
  Matrix* a = make("A", 3, 4, x);
  Matrix* d = matrix("D", 0, 0);
  matrix_int("fix", a, d);
  EXPECT_EQ(bits(row_major(d)), bits(want)); // a zero result is always +0.0
  matrix_int("fix", a, a);
  EXPECT_EQ(bits(row_major(a)), bits(want));

  // The text must match exactly, in case and length: "fix " is refused, unlike the longer forms
  // matrix_op accepts.
  for (const char* text : {"FIX", "fix ", "fi", ""}) {
    SCOPED_TRACE(text);
    // Drops earlier console output so that the check below sees this call's text alone.
    host::take_console();
    Matrix* e = matrix("E", 0, 0);
    EXPECT_EQ(raised([&] { matrix_int(text, a, e); }), "matrix_int:did not recognize oper\n");
    // The refused text goes to the console only; the raised message does not contain it.
    EXPECT_EQ(host::take_console(), std::string("error matrix_int:") + text);
    EXPECT_EQ(e->rows, 3); // sized before the text was looked at
  }
}

TEST(Add, SumsAndAliases) {
  host::CallScope call;
  Matrix* a = make("A", 3, 5, {});
  Matrix* b = make("B", 3, 5, {});
  for (int i = 0; i < 15; ++i) {
    a->data[i] = i;
    // With b at 100 times a, each mistake shows: a + b gives 101 * i, b alone 100 * i, a + a 2 *
    // i.
    b->data[i] = 100 * i;
  }
  Matrix* d = matrix("D", 3, 5);
  d->type = 1;
  matrix_add(d, a, b);
  for (int i = 0; i < 15; ++i)
    EXPECT_EQ(d->data[i], 101.0 * i);
  EXPECT_EQ(d->type, 1); // the same shape keeps the storage and type (zeroed by matrix_init_ptr)

  // A destination that is an operand gets a + b, not the other operand alone.
  matrix_add(a, a, b);
  for (int i = 0; i < 15; ++i)
    EXPECT_EQ(a->data[i], 101.0 * i);
  // a already holds 101 * i from the call before, so the sum is 201 * i: for i = 2, 202 + 200 =
  // 402.
  matrix_add(b, a, b);
  for (int i = 0; i < 15; ++i)
    EXPECT_EQ(b->data[i], 201.0 * i);
  // Both operands and the destination are one matrix, so each element doubles from 101 * i to 202
  // * i.
  matrix_add(a, a, a);
  for (int i = 0; i < 15; ++i)
    EXPECT_EQ(a->data[i], 202.0 * i);

  EXPECT_EQ(raised([&] { matrix_add(d, a, matrix("C", 5, 3)); }),
            "matrix_add: number of columns must be equal\n");
  EXPECT_EQ(raised([&] { matrix_add(d, a, matrix("C", 2, 5)); }),
            "matrix_add: number of row must be equal\n");
}

TEST(Equal, IeeeComparison) {
  struct Row {
    const char* what;
    std::vector<double> a, b;
    // The rows need == on each element and not a comparison of bits: zeros of either sign are
    // equal, and NaN differs even from itself.
    int want;
  } table[] = {
      {"same", {1, 2, 3}, {1, 2, 3}, 1},
      {"last differs", {1, 2, 3}, {1, 2, 4}, 0},
      {"signed zeros", {-0.0, 1, 2}, {0.0, 1, 2}, 1},
      {"NaN at the same place", {kNaN, 1, 2}, {kNaN, 1, 2}, 0},
      {"infinities", {kInf, -kInf, 0}, {kInf, -kInf, 0}, 1},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    host::CallScope call;
    EXPECT_EQ(matrix_equal(make("A", 3, 1, row.a), make("B", 3, 1, row.b)), row.want);
  }
  host::CallScope call;
  // With no elements nothing can differ, so two empty matrices are equal.
  EXPECT_EQ(matrix_equal(matrix("P", 0, 0), matrix("Q", 0, 0)), 1);
  // Different shapes raise an error instead of returning 0, so callers must match shapes first.
  EXPECT_EQ(raised([] { matrix_equal(matrix("A", 2, 3), matrix("B", 3, 2)); }),
            "matrix_equal: number of columns must be equal\n");
  EXPECT_EQ(raised([] { matrix_equal(matrix("A", 2, 3), matrix("B", 3, 3)); }),
            "matrix_equal: number of row must be equal\n");
}

} // namespace
