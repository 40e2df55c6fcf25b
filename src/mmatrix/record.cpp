// The Matrix record: creation, storage, release, the error funnel and host-array conversion.
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mm_internal.h"
#include "mmatrix.h"

void error(const char* text) {
  mexErrMsgTxt(text);
  // A host's error service never returns; should one ever do so, running on would use
  // invalid data.
  std::abort();
}

namespace {

// Formats a message into a local buffer and raises it; the host copies the text.
[[noreturn]] void raise_formatted(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void raise_formatted(const char* fmt, ...) {
  char text[256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  error(text);
}

void copy_name(char* dest, const char* src) {
  std::size_t n = std::strlen(src);
  if (n > 31) n = 31;
  std::memcpy(dest, src, n);
  dest[n] = '\0';
}

// Gives a record without storage rows x cols zeroed doubles and its column table. On failure the
// record is left without storage and the message names the operation, the record and the size.
void allocate(Matrix* m, int rows, int cols, const char* op) {
  if (rows < 0 || cols < 0) raise_formatted("%s: dimensions must not be negative\n", op);
  const uint64_t count = (uint64_t)rows * (uint64_t)cols;
  const bool too_big = count > SIZE_MAX / sizeof(double);
  const uint64_t bytes = count * sizeof(double);
  // Storage comes from the host's allocator, so a call that ends in an error leaves nothing
  // behind: the host reclaims its blocks at the end of every call. A sized record always owns a
  // block, even with no elements, so every column pointer is valid.
  double* data =
      too_big ? nullptr : (double*)mxCalloc(count ? (std::size_t)count : 1, sizeof(double));
  double** colptr =
      data ? (double**)mxMalloc(sizeof(double*) * (cols ? (std::size_t)cols : 1)) : nullptr;
  if (!colptr) {
    if (data) mxFree(data);
    m->rows = m->cols = 0;
    m->data = nullptr;
    m->colptr = nullptr;
    char size[32];
    std::snprintf(size, sizeof size, "%" PRIu64, too_big ? UINT64_MAX : bytes);
    raise_formatted("%s: matrix %s failed to allocate %dx%d doubles (%s bytes)\n", op, m->name,
                    rows, cols, too_big ? "more than 2^64" : size);
  }
  for (int c = 0; c < cols; ++c)
    colptr[c] = data + (std::size_t)c * (std::size_t)rows;
  m->rows = rows;
  m->cols = cols;
  m->data = data;
  m->colptr = colptr;
  m->isinit = 1;
}

void release(Matrix* m) {
  if (m->colptr) mxFree(m->colptr);
  if (m->data) mxFree(m->data);
  m->colptr = nullptr;
  m->data = nullptr;
  m->rows = m->cols = 0;
}

// An 'i' initializer stores an int; a floating value is truncated as an int argument would be.
double as_int(const MatrixValue& v) {
  if (v.integral) {
    if (v.i < INT_MIN || v.i > INT_MAX) error("matrix(): '*i' value outside the int range\n");
    return (double)(int)v.i;
  }
  if (!mm::truncates_to_int32(v.d)) error("matrix(): '*i' value outside the int range\n");
  return (double)(int)v.d;
}

} // namespace

std::size_t mm::count_of(const Matrix* m) {
  return (std::size_t)m->rows * (std::size_t)m->cols;
}

Matrix* matrix_values(const char* name, int rows, int cols, const MatrixValue* values, int count) {
  char kind = 0;
  const char* proper = name;
  if (name[0] == '*') {
    if (name[1] != 'i' && name[1] != 'm') error("matrix(): unrecognized option\n");
    kind = name[1];
    // The separator after the letter is skipped unexamined, but never past the terminator.
    proper = name[2] ? name + 3 : name + 2;
  }
  const bool sized = rows >= 1 && cols >= 1;
  if (kind && sized && (int64_t)count != (int64_t)rows * cols)
    raise_formatted("matrix(): %d values given for a %dx%d matrix\n", count, rows, cols);
  if (!kind && count != 0) error("matrix(): values given without an initializer prefix\n");

  Matrix* m = (Matrix*)mxCalloc(1, sizeof(Matrix));
  if (!m) {
    mexPrintf("matrix(): matrix %s failed to malloc.\n", proper);
    error("Error in matrix()\n");
  }
  copy_name(m->name, proper);
  m->type = 0;
  if (!sized) return m; // a placeholder: mxCalloc left it 0x0, null, isinit 0

  allocate(m, rows, cols, "matrix()");
  if (kind) {
    int k = 0;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c, ++k)
        m->colptr[c][r] = kind == 'i' ? as_int(values[k]) : values[k].d;
  }
  return m;
}

void matrix_init_ptr(Matrix* m, int rows, int cols) {
  if (rows < 0 || cols < 0) error("matrix_init_ptr: dimensions must not be negative\n");
  if (m->isinit == 1 && m->rows == rows && m->cols == cols) {
    if (m->data) std::memset(m->data, 0, mm::count_of(m) * sizeof(double));
    return;
  }
  if (m->isinit == 1) release(m);
  allocate(m, rows, cols, "matrix_init_ptr");
  m->type = 0;
}

void matrix_resize(Matrix* m, int rows, int cols) {
  if (rows < 0 || cols < 0) error("matrix_resize: dimensions must not be negative\n");
  if (m->isinit == 1 && m->rows == rows && m->cols == cols) return;
  if (m->isinit == 1) release(m);
  allocate(m, rows, cols, "matrix_resize");
  m->type = 0;
}

void matrix_size_dest(Matrix* dest, int rows, int cols) {
  if (dest->isinit == 0) {
    matrix_init_ptr(dest, rows, cols);
  } else if (dest->cols != cols || dest->rows != rows) {
    matrix_free(dest);
    matrix_init_ptr(dest, rows, cols);
  }
}

void matrix_clear(Matrix* m, double value) {
  if (m->isinit == 0) {
    mexPrintf("name = %s\n", m->name);
    error("matrix_clear() must have a defined matrix\n");
  }
  const std::size_t n = mm::count_of(m);
  for (std::size_t i = 0; i < n; ++i)
    m->data[i] = value;
}

void matrix_free(Matrix* m) {
  if (m->isinit == 0) error("Tried to matrix_free() a matrix that was not initialized\n");
  release(m);
}

void matrix_null(Matrix* m) {
  m->data = nullptr;
  m->colptr = nullptr;
  m->cols = 0;
  m->rows = 0;
}

int matrix_isinit(const Matrix* m) {
  return m->isinit;
}

void matrix_name(Matrix* m, const char* name) {
  copy_name(m->name, name);
}

Matrix* matlab_to_matrix(const mxArray* a) {
  if (!mxIsDouble(a) || mxIsComplex(a) || mxIsSparse(a))
    error("matlab_to_matrix: the array must be real, full and double\n");
  Matrix* m = matrix("matlab", 0, 0);
  const std::size_t cols = mxGetN(a);
  const std::size_t rows = mxGetM(a);
  if (rows > INT_MAX || cols > INT_MAX)
    error("matlab_to_matrix: the array has more than 2147483647 rows or columns\n");
  matrix_init_ptr(m, (int)rows, (int)cols);
  const double* src = mxGetPr(a);
  const std::size_t n = mm::count_of(m);
  for (std::size_t i = 0; i < n; ++i)
    m->data[i] = src[i];
  return m;
}

mxArray* matrix_to_matlab(const Matrix* m) {
  mxArray* a = mxCreateDoubleMatrix(m->rows, m->cols, mxREAL);
  double* dst = mxGetPr(a);
  const std::size_t n = mm::count_of(m);
  for (std::size_t i = 0; i < n; ++i)
    dst[i] = m->data[i];
  return a;
}

void matrix_to_matlab_old(const Matrix* m, mxArray** slot) {
  mxArray* a = mxCreateDoubleMatrix(m->cols, m->rows, mxREAL);
  *slot = a;
  double* dst = mxGetPr(a);
  // Host element (i, j) is M(j, i); the host array has cols rows, so it is written column by
  // column.
  std::size_t k = 0;
  for (int j = 0; j < m->rows; ++j)
    for (int i = 0; i < m->cols; ++i)
      dst[k++] = m->colptr[i][j];
}
