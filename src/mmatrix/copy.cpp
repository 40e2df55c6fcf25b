// Copying, sub-matrices and tiling: records built from the elements of another, bit for bit.
#include <climits>
#include <cstdint>
#include <cstring>

#include "mm_internal.h"
#include "mmatrix.h"

namespace {

// Where an operation writes its result of rows x cols: the destination itself, or, when the
// destination is the source and the shape changes, a fresh record whose storage dst takes over
// afterwards (finish), so the source is read whole before its storage goes.
Matrix* result_record(Matrix* dst, const Matrix* src, int rows, int cols) {
  Matrix* out = dst;
  if (dst == src && (dst->rows != rows || dst->cols != cols)) out = matrix("newin", 0, 0);
  matrix_size_dest(out, rows, cols);
  return out;
}

// Moves out's storage into dst when they differ; dst ends as the sizing rule leaves a record of
// another shape: fresh storage, type 0, its own name.
void finish(Matrix* dst, Matrix* out) {
  if (out == dst) return;
  if (dst->isinit) matrix_free(dst);
  dst->rows = out->rows;
  dst->cols = out->cols;
  dst->data = out->data;
  dst->colptr = out->colptr;
  dst->type = 0;
  dst->isinit = 1;
  matrix_null(out);
}

// A range first..last of a dimension of size n: within it, or empty (last one below first).
bool range_fits(int first, int last, int n) {
  if ((int64_t)last == (int64_t)first - 1) return true;
  return first >= 0 && first <= last && last < n;
}

} // namespace

void matrix_copy(Matrix* dst, const Matrix* src) {
  if (dst == src) return;
  matrix_init_ptr(dst, src->rows, src->cols);
  const std::size_t n = mm::count_of(src);
  if (n) std::memcpy(dst->data, src->data, n * sizeof(double));
}

void matrix_reindex(Matrix* dst, const Matrix* src, int c0, int c1, int r0, int r1) {
  if (!range_fits(c0, c1, src->cols)) error("matrix_reindex: column range outside the source\n");
  if (!range_fits(r0, r1, src->rows)) error("matrix_reindex: row range outside the source\n");
  const int ncols = (int)((int64_t)c1 - c0 + 1);
  const int nrows = (int)((int64_t)r1 - r0 + 1);
  Matrix* out = result_record(dst, src, nrows, ncols);
  for (int i = 0; i < ncols; ++i)
    for (int j = 0; j < nrows; ++j)
      out->colptr[i][j] = src->colptr[c0 + i][r0 + j];
  finish(dst, out);
}

void matrix_repmat(Matrix* dst, const Matrix* src, int m, int n) {
  if (m < 0 || n < 0) error("matrix_repmat: counts must not be negative\n");
  const int R = src->rows, C = src->cols;
  if ((int64_t)R * m > INT_MAX || (int64_t)C * n > INT_MAX)
    error("matrix_repmat: result would have more than 2147483647 rows or columns\n");
  Matrix* out = result_record(dst, src, R * m, C * n);
  if (out == src) return; // tiling into itself with its own shape: it is its own tiling
  // A result without elements is complete as sized; the loops below would only spin, up to
  // m * n times.
  if (R == 0 || C == 0 || m == 0 || n == 0) {
    finish(dst, out);
    return;
  }
  for (int b = 0; b < m; ++b)
    for (int k = 0; k < n; ++k)
      for (int q = 0; q < C; ++q)
        std::memcpy(out->colptr[k * C + q] + (std::size_t)b * R, src->colptr[q],
                    (std::size_t)R * sizeof(double));
  finish(dst, out);
}
