// Fuzzing the library's operations: one host call per input, a run of operations over a few
// records in any condition (placeholder, sized, released, forgotten) with any arguments.
#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cmath>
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
  double sum = 0.0;
  for (int c = 0; c < m->cols; ++c) {
    FUZZ_CHECK(m->colptr[c] == m->data + (std::size_t)c * m->rows);
    for (int r = 0; r < m->rows; ++r)
      sum += m->colptr[c][r]; // every element can be read
  }
  (void)sum;
}

// A host array holds the record's elements, column by column.
void check_copy(const mxArray* a, const Matrix* m) {
  FUZZ_CHECK(mxGetM(a) == (std::size_t)m->rows && mxGetN(a) == (std::size_t)m->cols);
  const V v = host::values(a);
  for (std::size_t i = 0; i < v.size(); ++i)
    FUZZ_CHECK(v[i] == m->data[i] || (std::isnan(v[i]) && std::isnan(m->data[i])));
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
  if (m->rows > 1 << 20) return; // its loop walks every row even when there are no columns
  mxArray* slot = nullptr;
  matrix_to_matlab_old(m, &slot);
  FUZZ_CHECK(slot && mxGetM(slot) == (std::size_t)m->cols && mxGetN(slot) == (std::size_t)m->rows);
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
};
const int kOpCount = (int)(sizeof kOps / sizeof *kOps);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A host short of memory refuses large blocks rather than taking the machine's memory.
  host::limit_block(1 << 20);
  FuzzedDataProvider in(data, size);
  {
    host::CallScope scope;
    Call c{in, {}};
    try {
      for (Matrix*& m : c.m)
        m = matrix("r", in.ConsumeIntegralInRange(0, 4), in.ConsumeIntegralInRange(0, 4));
      for (int step = 0; step < 32 && in.remaining_bytes() > 0; ++step) {
        kOps[in.ConsumeIntegralInRange(0, kOpCount - 1)].run(c);
        for (const Matrix* m : c.m)
          check(m);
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
