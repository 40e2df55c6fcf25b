// Element-wise operators and comparisons: arithmetic with a scalar or a matrix, fix, add, equal.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "mm_internal.h"
#include "mmatrix.h"

// glibc 2.29 gave pow a new symbol version that only drops the error-handling wrapper of the
// same implementation (glibc 2.28's); binding to the first version keeps these bits and lets the
// plug-in load on glibc 2.17 and later.
#if defined(__linux__) && defined(__x86_64__) && defined(__GLIBC__)
__asm__(".symver pow,pow@GLIBC_2.2.5");
#elif defined(__linux__) && defined(__aarch64__) && defined(__GLIBC__)
__asm__(".symver pow,pow@GLIBC_2.17"); // aarch64's first glibc
#endif

namespace {

// dst[i] = f(src[i]) over src's storage; each element is read before the one at its index is
// written, so dst may be src.
template <class F> void each(Matrix* dst, const Matrix* src, F f) {
  const std::size_t n = mm::count_of(src);
  const double* x = src->data;
  double* out = dst->data;
  for (std::size_t i = 0; i < n; ++i)
    out[i] = f(x[i]);
}

template <class F> void each2(Matrix* dst, const Matrix* src, const Matrix* b, F f) {
  const std::size_t n = mm::count_of(src);
  const double* x = src->data;
  const double* y = b->data;
  double* out = dst->data;
  for (std::size_t i = 0; i < n; ++i)
    out[i] = f(x[i], y[i]);
}

double truth(bool b) {
  return b ? 1.0 : 0.0;
}

// The scalar operators, from the characters after the 's'. One-character operators must end the
// text; for two-character ones what follows is not looked at. Nothing past the NUL is read.
enum class Scalar { None, Mul, Add, Sub, Div, Pow, Lt, Gt, Le, Ge, Eq };

Scalar scalar_operator(const char* t) {
  if (t[0] == '\0') return Scalar::None;
  if (t[0] == '<' && t[1] == '=') return Scalar::Le;
  if (t[0] == '>' && t[1] == '=') return Scalar::Ge;
  if (t[0] == '=' && t[1] == '=') return Scalar::Eq;
  if (t[0] == '.' && t[1] == '^') return Scalar::Pow;
  if (t[1] != '\0') return Scalar::None;
  switch (t[0]) {
  case '*':
    return Scalar::Mul;
  case '+':
    return Scalar::Add;
  case '-':
    return Scalar::Sub;
  case '/':
    return Scalar::Div;
  case '<':
    return Scalar::Lt;
  case '>':
    return Scalar::Gt;
  default:
    return Scalar::None;
  }
}

} // namespace

void matrix_op(Matrix* dst, const Matrix* src, const char* op, double s) {
  if (dst != src) matrix_size_dest(dst, src->rows, src->cols);
  const Scalar k = op[0] == 's' ? scalar_operator(op + 1) : Scalar::None;
  switch (k) {
  case Scalar::Mul:
    return each(dst, src, [s](double x) { return x * s; });
  case Scalar::Add:
    return each(dst, src, [s](double x) { return x + s; });
  case Scalar::Sub:
    return each(dst, src, [s](double x) { return x - s; });
  case Scalar::Div:
    return each(dst, src, [s](double x) { return x / s; });
  case Scalar::Pow:
    return each(dst, src, [s](double x) { return std::pow(x, s); });
  case Scalar::Lt:
    return each(dst, src, [s](double x) { return truth(x < s); });
  case Scalar::Gt:
    return each(dst, src, [s](double x) { return truth(x > s); });
  case Scalar::Le:
    return each(dst, src, [s](double x) { return truth(x <= s); });
  case Scalar::Ge:
    return each(dst, src, [s](double x) { return truth(x >= s); });
  case Scalar::Eq:
    return each(dst, src, [s](double x) { return truth(x == s); });
  case Scalar::None:
    error("matrix_op: did not recognize operator\n");
  }
}

void matrix_op(Matrix* dst, const Matrix* src, const char* op, const Matrix* b) {
  // The operand's shape as it came: sizing may re-create it when it is also the destination.
  const int b_rows = b->rows, b_cols = b->cols;
  if (dst != src) matrix_size_dest(dst, src->rows, src->cols);
  if (b_cols != src->cols) error("matrix_op: number of columns must be equal\n");
  if (b_rows != src->rows) error("matrix_op: number of row must be equal\n");
  if (op[0] == '.' && op[1] == '*')
    return each2(dst, src, b, [](double x, double y) { return x * y; });
  if (op[0] == '+' && op[1] == '\0')
    return each2(dst, src, b, [](double x, double y) { return x + y; });
  if (op[0] == '-' && op[1] == '\0')
    return each2(dst, src, b, [](double x, double y) { return x - y; });
  error("matrix_op: did not recognize operator\n");
}

void matrix_int(const char* op, const Matrix* src, Matrix* dst) {
  if (dst != src) matrix_size_dest(dst, src->rows, src->cols);
  if (std::strcmp(op, "fix") != 0) {
    mexPrintf("error matrix_int:%s", op);
    error("matrix_int:did not recognize oper\n");
  }
  // Converting a value outside int32 (or NaN) is undefined; those all give INT32_MIN.
  each(dst, src, [](double x) {
    if (!mm::truncates_to_int32(x)) return (double)INT32_MIN;
    return (double)(int32_t)x;
  });
}

void matrix_add(Matrix* dst, const Matrix* a, const Matrix* b) {
  if (a->cols != b->cols) error("matrix_add: number of columns must be equal\n");
  if (a->rows != b->rows) error("matrix_add: number of row must be equal\n");
  // An operand as destination already has the shape; zero-filling it would lose that operand.
  if (dst != a && dst != b) matrix_init_ptr(dst, a->rows, a->cols);
  each2(dst, a, b, [](double x, double y) { return x + y; });
}

int matrix_equal(const Matrix* a, const Matrix* b) {
  if (a->cols != b->cols) error("matrix_equal: number of columns must be equal\n");
  if (a->rows != b->rows) error("matrix_equal: number of row must be equal\n");
  const std::size_t n = mm::count_of(a);
  for (std::size_t i = 0; i < n; ++i)
    if (!(a->data[i] == b->data[i])) return 0;
  return 1;
}
