// Sorting, label sets and look-up: row sort, the sorted distinct finite values, positions.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "mm_internal.h"
#include "mmatrix.h"

namespace {

// Sorts [first, last) ascending as repeated bubble passes with '>' would: a NaN compares false
// both ways, so it never moves and nothing moves past it, and each stretch between NaNs is sorted
// by itself, equal values (zeros of either sign) keeping their order. A stable sort of each
// stretch gives exactly that in O(n log n).
void sort_stretches(double* first, double* last) {
  while (first != last) {
    double* end = std::find_if(first, last, [](double x) { return std::isnan(x); });
    std::stable_sort(first, end);
    first = end == last ? last : end + 1;
  }
}

void sort_rows(Matrix* d) {
  const int R = d->rows, C = d->cols;
  if (R == 0 || C < 2) return;
  if (R == 1) return sort_stretches(d->data, d->data + C);
  std::vector<double> row((std::size_t)C);
  for (int r = 0; r < R; ++r) {
    for (int c = 0; c < C; ++c)
      row[(std::size_t)c] = d->colptr[c][r];
    sort_stretches(row.data(), row.data() + C);
    for (int c = 0; c < C; ++c)
      d->colptr[c][r] = row[(std::size_t)c];
  }
}

} // namespace

void matrix_sort(Matrix* dst, const Matrix* src) {
  // A record copied onto itself is left as it is, so a record sorted into itself is sorted in
  // place.
  matrix_copy(dst, src);
  sort_rows(dst);
}

void matrix_labsort(Matrix* dst, const Matrix* src) {
  const std::size_t n = mm::count_of(src);
  if (n > INT32_MAX) error("matrix_labsort: more than 2147483647 elements\n");
  Matrix* temp = matrix("temp", 1, (int)n);
  Matrix* temp2 = matrix("temp2", 0, 0);

  // The finite values, row by row; NaN and the infinities are no labels.
  int count = 0;
  for (int r = 0; r < src->rows; ++r)
    for (int c = 0; c < src->cols; ++c) {
      const double x = src->colptr[c][r];
      if (!IsNaNd(x)) temp->data[count++] = x;
    }
  if (count == 0) error("matrix_labsort: empty or all-NaN matrix\n");
  temp->cols = count;

  // Sorted stably, so of equal values (zeros of either sign) the one visited first is kept.
  matrix_sort(temp2, temp);
  const double* sorted = temp2->data;
  int k = 1;
  temp->data[0] = sorted[0];
  for (int j = 1; j < count; ++j)
    if (sorted[j] != temp->data[k - 1]) temp->data[k++] = sorted[j];
  temp->cols = k;
  matrix_copy(dst, temp);

  matrix_free(temp2);
  matrix_free(temp);
}

void matrix_find_equal_rc(const Matrix* m, int* row, int* col, double value) {
  *row = -1;
  *col = -1;
  for (int r = 0; r < m->rows; ++r)
    for (int c = 0; c < m->cols; ++c) {
      // Only NaN and the infinities are passed over; every finite value can be found.
      const double x = m->colptr[c][r];
      if (!IsNaNd(x) && x == value) {
        *row = r;
        *col = c;
        return;
      }
    }
}

void matrix_clear_index(Matrix* target, const Matrix* pos, double value) {
  const int n = pos->rows;
  if (n == 0) return;
  if (pos->cols != 2) error("matrix_clear_index: the position matrix must have 2 columns\n");
  // Each position is checked as it is read (the target may be the position matrix itself). An
  // index counts truncated toward zero, and it is the truncated index that must lie inside: -0.5
  // is row 0, which a target without rows does not have.
  for (int i = 0; i < n; ++i) {
    const double r = std::trunc(pos->colptr[0][i]), c = std::trunc(pos->colptr[1][i]);
    if (!(r >= 0.0 && r < target->rows && c >= 0.0 && c < target->cols))
      error("matrix_clear_index: position outside the target\n");
    target->colptr[(int)c][(int)r] = value;
  }
}
