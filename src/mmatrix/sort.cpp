// Sorting, label sets and look-up: row sort, the sorted distinct finite values, positions.
#include <algorithm>
#include <cmath>
#include <vector>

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
