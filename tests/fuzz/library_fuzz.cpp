// Fuzzing the library's operations: one host call per input, a run of operations over a few
// records in any condition (placeholder, sized, released, forgotten) with any arguments.
#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz.h"
#include "host.h"
#include "mmatrix.h"

namespace {

using V = std::vector<double>;
const int kRecords = 4;

// The records of one call and the input that drives it.
struct Call {
  FuzzedDataProvider& in;
  Matrix* m[kRecords];
  Matrix*& pick() { return m[in.ConsumeIntegralInRange(0, kRecords - 1)]; }
};

// A dimension: mostly small, sometimes negative or far too large for the host to grant.
int dimension(FuzzedDataProvider& in) {
  static const int odd[] = {-1, -2147483647 - 1, 1 << 16, 1 << 20, 1 << 30, INT_MAX};
  if (in.ConsumeIntegralInRange(0, 15) == 0)
    return odd[in.ConsumeIntegralInRange(0, (int)(sizeof odd / sizeof *odd) - 1)];
  return in.ConsumeIntegralInRange(0, 6);
}

// An index: a dimension less one, so that -1 (an empty range) comes up as often as 0.
int index(FuzzedDataProvider& in) {
  const int d = dimension(in);
  return d == INT_MIN ? d : d - 1;
}

// A name: often with an initializer prefix, sometimes longer than the record holds.
std::string name(FuzzedDataProvider& in) {
  static const char* prefixes[] = {"", "", "*i:", "*m:", "*x:", "*", "*i", "*m"};
  return prefixes[in.ConsumeIntegralInRange(0, 7)] + in.ConsumeRandomLengthString(40);
}

// A host array of any class and a small shape.
host::Array array(FuzzedDataProvider& in) {
  const int kind = in.ConsumeIntegralInRange(0, 16), m = in.ConsumeIntegralInRange(0, 5),
            n = in.ConsumeIntegralInRange(0, 5);
  V v;
  for (int i = 0; i < m * n; ++i)
    v.push_back(fuzz::value(in));
  if (kind == 1) return host::make_complex(m, n, v);
  if (kind == 2) return host::make_sparse(m, n, v);
  if (kind >= 3) return host::make_class((host::Class)(kind - 2), m, n); // Single .. Function
  return host::make_double(m, n, v);
}

// A record that holds storage must point every column into its block; one without holds none.
void check(const Matrix* m) {
  FUZZ_CHECK(m->rows >= 0 && m->cols >= 0);
  FUZZ_CHECK(m->isinit == 0 || m->isinit == 1);
  FUZZ_CHECK(std::memchr(m->name, '\0', sizeof m->name) != nullptr);
  if (m->isinit == 0) FUZZ_CHECK(m->data == nullptr && m->rows == 0 && m->cols == 0);
  if (!m->data) {
    FUZZ_CHECK(m->colptr == nullptr && m->rows == 0 && m->cols == 0);
    return;
  }
  FUZZ_CHECK(m->colptr != nullptr);
  volatile double edge = 0.0;
  for (int c = 0; c < m->cols; ++c) {
    FUZZ_CHECK(m->colptr[c] == m->data + (std::size_t)c * m->rows);
    if (m->rows > 0) edge = m->colptr[c][0] + m->colptr[c][m->rows - 1]; // both ends are storage
  }
  (void)edge;
}

// A host array holds the record's elements, column by column.
void check_copy(const mxArray* a, const Matrix* m) {
  FUZZ_CHECK(mxGetM(a) == (std::size_t)m->rows && mxGetN(a) == (std::size_t)m->cols);
  const V v = host::values(a);
  for (std::size_t i = 0; i < v.size(); ++i)
    FUZZ_CHECK(v[i] == m->data[i] || (std::isnan(v[i]) && std::isnan(m->data[i])));
}

// The shape and elements of a record before an operation changes it.
struct Snapshot {
  int rows, cols;
  V v;
  explicit Snapshot(const Matrix* m)
      : rows(m->rows), cols(m->cols), v(m->data, m->data + (std::size_t)m->rows * m->cols) {}
  double at(int r, int c) const { return v[(std::size_t)c * rows + r]; }
};

bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void check_shape(const Matrix* m, int rows, int cols) {
  FUZZ_CHECK(m->rows == rows && m->cols == cols);
}

// An operator text: each one the library knows, with a tail now and then, or anything.
std::string op_text(FuzzedDataProvider& in) {
  static const char* known[] = {"s*", "s+", "s-", "s/",  "s.^", "s<", "s>",   "s<=", "s>=", "s==",
                                ".*", "+",  "-",  "fix", "s",   "",   "s<=x", ".*x", "+x"};
  if (in.ConsumeBool()) return in.ConsumeRandomLengthString(6);
  return known[in.ConsumeIntegralInRange(0, (int)(sizeof known / sizeof *known) - 1)];
}

// A stream that swallows what is written to it.
FILE* sink() {
  static FILE* f = std::fopen("/dev/null", "w");
  return f;
}

// ---- One case per operation -----------------------------------------------------------------

void op_matrix(Call& c) {
  const std::string n = name(c.in);
  const int rows = dimension(c.in), cols = dimension(c.in);
  // About as many values as the shape holds, one more or one fewer now and then.
  const int count = rows >= 0 && cols >= 0 && (long long)rows * cols <= 64
                        ? rows * cols + c.in.ConsumeIntegralInRange(-1, 1)
                        : c.in.ConsumeIntegralInRange(0, 3);
  std::vector<MatrixValue> values;
  for (int i = 0; i < count; ++i) {
    if (c.in.ConsumeBool())
      values.emplace_back(c.in.ConsumeIntegral<long long>() >> c.in.ConsumeIntegralInRange(0, 63));
    else
      values.emplace_back(fuzz::value(c.in));
  }
  c.pick() = matrix_values(n.c_str(), rows, cols, values.data(), (int)values.size());
}

void op_init_ptr(Call& c) {
  Matrix* m = c.pick();
  matrix_init_ptr(m, dimension(c.in), dimension(c.in));
}

void op_resize(Call& c) {
  Matrix* m = c.pick();
  matrix_resize(m, dimension(c.in), dimension(c.in));
}

void op_size_dest(Call& c) {
  Matrix* m = c.pick();
  matrix_size_dest(m, dimension(c.in), dimension(c.in));
}

void op_clear(Call& c) {
  Matrix* m = c.pick();
  const double v = fuzz::value(c.in);
  matrix_clear(m, v);
  for (int i = 0; i < m->rows * m->cols; ++i)
    FUZZ_CHECK(m->data[i] == v || (std::isnan(v) && std::isnan(m->data[i])));
}

void op_free(Call& c) {
  matrix_free(c.pick());
}

void op_null(Call& c) {
  matrix_null(c.pick());
}

void op_name(Call& c) {
  matrix_name(c.pick(), c.in.ConsumeRandomLengthString(48).c_str());
}

void op_isinit(Call& c) {
  const Matrix* m = c.pick();
  FUZZ_CHECK(matrix_isinit(m) == m->isinit);
}

void op_from_host(Call& c) {
  host::Array a = array(c.in);
  Matrix* m = matlab_to_matrix(a.get());
  check_copy(a.get(), m);
  c.pick() = m;
}

void op_to_host(Call& c) {
  const Matrix* m = c.pick();
  check_copy(matrix_to_matlab(m), m);
}

void op_to_host_old(Call& c) {
  const Matrix* m = c.pick();
  mxArray* slot = nullptr;
  matrix_to_matlab_old(m, &slot);
  FUZZ_CHECK(slot && mxGetM(slot) == (std::size_t)m->cols && mxGetN(slot) == (std::size_t)m->rows);
}

void op_set_type(Call& c) {
  c.pick()->type = c.in.ConsumeIntegralInRange(-1, 2);
}

// ---- Copying, sub-matrices and tiling

void op_copy(Call& c) {
  Matrix* dst = c.pick();
  const Matrix* src = c.pick();
  const Snapshot s(src);
  matrix_copy(dst, src);
  check_shape(dst, s.rows, s.cols);
  for (std::size_t i = 0; i < s.v.size(); ++i)
    FUZZ_CHECK(same_bits(dst->data[i], s.v[i]));
}

void op_reindex(Call& c) {
  Matrix* dst = c.pick();
  const Matrix* src = c.pick();
  const Snapshot s(src);
  const int c0 = index(c.in), c1 = index(c.in), r0 = index(c.in), r1 = index(c.in);
  matrix_reindex(dst, src, c0, c1, r0, r1);
  check_shape(dst, (int)((int64_t)r1 - r0 + 1), (int)((int64_t)c1 - c0 + 1));
  for (int i = 0; i < dst->cols; ++i)
    for (int j = 0; j < dst->rows; ++j)
      FUZZ_CHECK(same_bits(dst->colptr[i][j], s.at(r0 + j, c0 + i)));
}

void op_repmat(Call& c) {
  Matrix* dst = c.pick();
  const Matrix* src = c.pick();
  const Snapshot s(src);
  const int m = dimension(c.in), n = dimension(c.in);
  matrix_repmat(dst, src, m, n);
  check_shape(dst, s.rows * m, s.cols * n);
  for (int col = 0; col < dst->cols; ++col)
    for (int row = 0; row < dst->rows; ++row)
      FUZZ_CHECK(same_bits(dst->colptr[col][row], s.at(row % s.rows, col % s.cols)));
}

// ---- Element-wise operators and comparisons

void op_scalar(Call& c) {
  Matrix* dst = c.pick();
  const Matrix* src = c.pick();
  const int rows = src->rows, cols = src->cols;
  const std::string op = op_text(c.in);
  matrix_op(dst, src, op.c_str(), fuzz::value(c.in));
  check_shape(dst, rows, cols);
}

void op_elementwise(Call& c) {
  Matrix* dst = c.pick();
  const Matrix* src = c.pick();
  const Matrix* b = c.pick();
  const int rows = src->rows, cols = src->cols;
  const std::string op = op_text(c.in);
  matrix_op(dst, src, op.c_str(), b);
  check_shape(dst, rows, cols);
}

void op_int(Call& c) {
  const std::string op = c.in.ConsumeBool() ? "fix" : op_text(c.in);
  const Matrix* src = c.pick();
  Matrix* dst = c.pick();
  const Snapshot s(src);
  matrix_int(op.c_str(), src, dst);
  check_shape(dst, s.rows, s.cols);
  for (std::size_t i = 0; i < s.v.size(); ++i)
    FUZZ_CHECK(dst->data[i] == std::trunc(s.v[i]) || dst->data[i] == INT_MIN);
}

void op_add(Call& c) {
  Matrix* dst = c.pick();
  const Matrix* a = c.pick();
  const Matrix* b = c.pick();
  const int rows = a->rows, cols = a->cols;
  matrix_add(dst, a, b);
  check_shape(dst, rows, cols);
}

void op_equal(Call& c) {
  const Matrix* a = c.pick();
  const Matrix* b = c.pick();
  const int e = matrix_equal(a, b);
  FUZZ_CHECK(e == 0 || e == 1);
}

// ---- Dimension reductions

void op_reduce(Call& c) {
  Matrix* dst = c.pick();
  const Matrix* src = c.pick();
  const int rows = src->rows, cols = src->cols;
  const int dim = c.in.ConsumeIntegralInRange(0, 3);
  switch (c.in.ConsumeIntegralInRange(0, 2)) {
  case 0:
    matrix_min(dst, src, dim);
    break;
  case 1:
    matrix_max(dst, src, dim);
    break;
  default:
    matrix_sum(dst, src, dim);
    break;
  }
  if (dim == 1)
    check_shape(dst, 1, cols);
  else
    check_shape(dst, rows, 1);
}

void op_sumsum(Call& c) {
  matrix_sumsum(c.pick());
}

void op_length(Call& c) {
  const Matrix* m = c.pick();
  FUZZ_CHECK(matrix_length(m) == (m->rows > m->cols ? m->rows : m->cols));
}

// ---- Sorting, label sets and look-up

void op_sort(Call& c) {
  Matrix* dst = c.pick();
  const Matrix* src = c.pick();
  const Snapshot s(src);
  matrix_sort(dst, src);
  check_shape(dst, s.rows, s.cols);
  // Every row ascending between its NaNs, which stay where they were.
  for (int r = 0; r < s.rows; ++r)
    for (int col = 0; col < s.cols; ++col) {
      const double x = dst->colptr[col][r];
      FUZZ_CHECK(std::isnan(x) == std::isnan(s.at(r, col)));
      if (col > 0 && !std::isnan(x) && !std::isnan(dst->colptr[col - 1][r]))
        FUZZ_CHECK(dst->colptr[col - 1][r] <= x);
    }
}

void op_labsort(Call& c) {
  Matrix* dst = c.pick();
  const Matrix* src = c.pick();
  matrix_labsort(dst, src);
  FUZZ_CHECK(dst->rows == 1 && dst->cols >= 1);
  for (int j = 0; j < dst->cols; ++j) {
    FUZZ_CHECK(std::isfinite(dst->data[j]));
    if (j > 0) FUZZ_CHECK(dst->data[j - 1] < dst->data[j]);
  }
}

void op_find(Call& c) {
  const Matrix* m = c.pick();
  const double value = fuzz::value(c.in);
  int row = 0, col = 0;
  matrix_find_equal_rc(m, &row, &col, value);
  FUZZ_CHECK((row < 0) == (col < 0));
  // No element before the answer, row by row, is a finite match; the answer is one.
  for (int r = 0; r < m->rows; ++r)
    for (int k = 0; k < m->cols; ++k) {
      const double x = m->colptr[k][r];
      const bool match = std::isfinite(x) && x == value;
      if (r == row && k == col) {
        FUZZ_CHECK(match);
        return;
      }
      FUZZ_CHECK(!match);
    }
  FUZZ_CHECK(row == -1);
}

void op_clear_index(Call& c) {
  Matrix* target = c.pick();
  const Matrix* pos = c.pick();
  matrix_clear_index(target, pos, fuzz::value(c.in));
}

// ---- Text output

void op_disp(Call& c) {
  matrix_disp(c.pick());
  host::take_console();
}

void op_write_quick(Call& c) {
  matrix_write_quick(sink(), c.pick());
}

// ---- Uniform and Gaussian generators, random fills

void op_ran2(Call& c) {
  int64_t idum = c.in.ConsumeIntegral<int64_t>();
  const float u = c.in.ConsumeBool() ? ran2(&idum) : gasdev(&idum);
  FUZZ_CHECK(std::isfinite(u));
}

void op_stream(Call& c) {
  RandState* s = randstate_init(c.in.ConsumeIntegral<int64_t>());
  if (c.in.ConsumeBool()) s->idum = c.in.ConsumeIntegral<int64_t>();
  for (int i = c.in.ConsumeIntegralInRange(1, 4); i > 0; --i) {
    if (c.in.ConsumeBool()) {
      const float u = ran2s(s);
      FUZZ_CHECK(u > 0.0f && u < 1.0f);
    } else {
      FUZZ_CHECK(std::isfinite(gasdevs(s)));
    }
  }
  Matrix* m = c.pick();
  if (c.in.ConsumeBool())
    matrix_rand(m, s);
  else
    matrix_randn(m, s);
  std::free(s);
}

void op_fill_static(Call& c) {
  Matrix* m = c.pick();
  if (c.in.ConsumeBool()) {
    matrix_randq(m);
    for (int i = 0; i < m->rows * m->cols; ++i)
      FUZZ_CHECK(m->data[i] > 0.0 && m->data[i] < 1.0);
  } else {
    matrix_randnq(m);
    for (int i = 0; i < m->rows * m->cols; ++i)
      FUZZ_CHECK(std::isfinite(m->data[i]));
  }
}

// ---- NaN tests and console probes

void op_nan(Call& c) {
  const double x = fuzz::value(c.in);
  FUZZ_CHECK(IsNaNd(x) == !std::isfinite(x));
  FUZZ_CHECK(IsNaNf((float)x) == !std::isfinite((float)x));
  double d;
  float f;
  NaNd(&d);
  NaNf(&f);
  FUZZ_CHECK(std::isnan(d) && std::isnan(f));
}

void op_parse(Call& c) {
  const double x = fuzz::value(c.in);
  parsed(sink(), x);
  parsef((float)x);
  host::take_console();
}

void op_strhash(Call& c) {
  strhash(c.in.ConsumeRandomLengthString(16).c_str());
  host::take_console();
}

struct Op {
  const char* name;
  void (*run)(Call&);
};

const Op kOps[] = {
    {"matrix", op_matrix},
    {"matrix_init_ptr", op_init_ptr},
    {"matrix_resize", op_resize},
    {"matrix_size_dest", op_size_dest},
    {"matrix_clear", op_clear},
    {"matrix_free", op_free},
    {"matrix_null", op_null},
    {"matrix_name", op_name},
    {"matrix_isinit", op_isinit},
    {"matlab_to_matrix", op_from_host},
    {"matrix_to_matlab", op_to_host},
    {"matrix_to_matlab_old", op_to_host_old},
    {"type", op_set_type},
    {"matrix_copy", op_copy},
    {"matrix_reindex", op_reindex},
    {"matrix_repmat", op_repmat},
    {"matrix_op with a scalar", op_scalar},
    {"matrix_op with a matrix", op_elementwise},
    {"matrix_int", op_int},
    {"matrix_add", op_add},
    {"matrix_equal", op_equal},
    {"matrix_min, matrix_max, matrix_sum", op_reduce},
    {"matrix_sumsum", op_sumsum},
    {"matrix_length", op_length},
    {"matrix_sort", op_sort},
    {"matrix_labsort", op_labsort},
    {"matrix_find_equal_rc", op_find},
    {"matrix_clear_index", op_clear_index},
    {"matrix_disp", op_disp},
    {"matrix_write_quick", op_write_quick},
    {"ran2, gasdev", op_ran2},
    {"randstate_init, ran2s, gasdevs, matrix_rand, matrix_randn", op_stream},
    {"matrix_randq, matrix_randnq", op_fill_static},
    {"NaNd, NaNf, IsNaNd, IsNaNf", op_nan},
    {"parsed, parsef", op_parse},
    {"strhash", op_strhash},
};
const int kOpCount = (int)(sizeof kOps / sizeof *kOps);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A host short of memory refuses large blocks rather than taking the machine's memory.
  host::limit_block(1 << 18);
  FuzzedDataProvider in(data, size);
  {
    host::CallScope scope;
    Call c{in, {}};
    try {
      for (Matrix*& m : c.m) {
        m = matrix("r", in.ConsumeIntegralInRange(0, 4), in.ConsumeIntegralInRange(0, 4));
        for (int i = 0; i < m->rows * m->cols; ++i)
          m->data[i] = fuzz::value(in);
      }
      for (int step = 0; step < 32 && in.remaining_bytes() > 0; ++step) {
        kOps[in.ConsumeIntegralInRange(0, kOpCount - 1)].run(c);
        for (Matrix* m : c.m) {
          check(m);
          // A billion rows of no columns is a valid record, but every operation that walks its
          // rows (text output prints a line for each) would spend the run on it: forget it.
          if (m->rows > 1 << 16 || m->cols > 1 << 16) matrix_null(m);
        }
      }
    } catch (const host::Error& e) {
      // The host ends the call: every library message names its operation and ends a line.
      FUZZ_CHECK(e.id.empty() && !e.text.empty() && e.text.back() == '\n');
    }
  }
  FUZZ_CHECK(host::live_blocks() == 0);
  host::take_console();
  return 0;
}
