// Dimension reductions: minimum, maximum and sum along a dimension, the total sum and the length.
#include <cfloat>

#include "mm_internal.h"
#include "mmatrix.h"

namespace {

// The frame the three reductions share: a fold from start over each column (dim 1) or each row
// (dim 2), elements in increasing index order.
template <class Step>
void reduce(Matrix* dst, const Matrix* src, int dim, double start, Step step) {
  const int m = src->rows, n = src->cols;
  // The destination is re-created in its new shape, so a source that is also the destination is
  // read from a copy.
  Matrix* in1 = nullptr;
  if (dst == src) {
    in1 = matrix("in1", 0, 0);
    matrix_copy(in1, src);
  }
  const double* in = in1 ? in1->data : src->data;
  if (dim != 1 && dim != 2) error("matrix_sum: dim must be 1 or 2\n");

  if (dim == 1) {
    matrix_size_dest(dst, 1, n);
    for (int j = 0; j < n; ++j) {
      double v = start;
      const double* col = in + (std::size_t)j * m;
      for (int i = 0; i < m; ++i)
        v = step(v, col[i]);
      dst->data[j] = v;
    }
  } else {
    // Column by column, each row's value carried in the destination: every row is still folded
    // left to right, and the source is walked in storage order.
    matrix_size_dest(dst, m, 1);
    double* out = dst->data;
    for (int i = 0; i < m; ++i)
      out[i] = start;
    for (int j = 0; j < n; ++j) {
      const double* col = in + (std::size_t)j * m;
      for (int i = 0; i < m; ++i)
        out[i] = step(out[i], col[i]);
    }
  }
  if (in1) matrix_free(in1);
}

} // namespace

void matrix_min(Matrix* dst, const Matrix* src, int dim) {
  reduce(dst, src, dim, DBL_MAX, [](double v, double x) { return x < v ? x : v; });
}

void matrix_max(Matrix* dst, const Matrix* src, int dim) {
  reduce(dst, src, dim, -DBL_MAX, [](double v, double x) { return x > v ? x : v; });
}

void matrix_sum(Matrix* dst, const Matrix* src, int dim) {
  reduce(dst, src, dim, 0.0, [](double v, double x) { return v + x; });
}

double matrix_sumsum(const Matrix* m) {
  if (m->isinit == 0) error("matrix_sumsum: input not initialized\n");
  const std::size_t n = mm::count_of(m);
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    sum += m->data[i];
  return sum;
}

int matrix_length(const Matrix* m) {
  if (m->isinit == 0) error("matrix_length: input not initialized\n");
  return m->rows > m->cols ? m->rows : m->cols;
}
