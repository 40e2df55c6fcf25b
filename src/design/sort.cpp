// The call layer's sort into likelihood-ratio order: the checks of P, the first two rows read as
// a channel (dense or sparse, of any element type), the size verdict, and the sorted columns.
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "call.h"

namespace orvane {

namespace {

// Index k of a sparse matrix's starts or rows, of either width.
std::size_t index_at(const void* base, int bytes, std::size_t k) {
  if (bytes == 4) {
    std::int32_t v;
    std::memcpy(&v, static_cast<const char*>(base) + 4 * k, 4);
    return (std::size_t)v;
  }
  std::int64_t v;
  std::memcpy(&v, static_cast<const char*>(base) + 8 * k, 8);
  return (std::size_t)v;
}

// The stored entry k of a sparse P, as a double.
double stored(const Matrix& P, std::size_t k) {
  // A stored value is the element (k, 0) of a column of them.
  return reader(P.type)(P, k, 0);
}

} // namespace

SortCall::SortCall(const SortRequest& request) : request_(request) {
  const Matrix& P = request_.P;
  const Words w = request_.words;
  if (request_.sparse) sparse_ = *request_.sparse;
  if (P.dims != 2) fail(Fault::PDimensions, w, P.dims);
  if (P.cols > (std::size_t)INT_MAX) fail(Fault::PColumns, w);
  if (P.rows < 2) fail(Fault::PRowsAtLeast, w, P.rows);
  if (P.rows > (std::size_t)INT_MAX) fail(Fault::PRowsMax, w);
  n_ = (int)P.cols;

  // The rows' copy, the keys and the order, then the result as often as the host holds it: P's
  // columns as doubles and the order as 8-byte numbers.
  const double n = n_;
  const double result = 8.0 * (double)P.rows * n + 8.0 * n;
  const double need =
      16.0 * n + 16.0 * n + 4.0 * n + result * (request_.copies > 1 ? request_.copies : 1);
  double limit = 0.0;
  const char* what = "";
  if (!storage_fits(need, &limit, &what)) fail(Fault::SortTooLarge, w, need, n_, limit, what);
  try {
    rows_ = Block<double>(2 * (std::size_t)n_);
  } catch (const std::bad_alloc&) {
    fail(Fault::OutOfMemory, w);
  }
  if (sparse_.starts) {
    for (std::size_t c = 0; c < P.cols; ++c) {
      const std::size_t end = index_at(sparse_.starts, sparse_.index_bytes, c + 1);
      for (std::size_t k = index_at(sparse_.starts, sparse_.index_bytes, c); k < end; ++k) {
        const std::size_t r = index_at(sparse_.index, sparse_.index_bytes, k);
        if (r < 2) rows_[2 * c + r] = stored(P, k);
      }
    }
  } else {
    const Reader read = reader(P.type);
    for (std::size_t c = 0; c < P.cols; ++c)
      for (std::size_t r = 0; r < 2; ++r)
        rows_[2 * c + r] = read(P, r, c);
  }
  for (std::size_t i = 0; i < 2 * P.cols; ++i)
    if (!(rows_[i] >= 0.0) || std::isinf(rows_[i])) fail(Fault::SortPEntries, w);
}

void SortCall::run() {
  try {
    order_ = Block<int>((std::size_t)n_);
    likelihood_ratio_sort(order_.get(), Channel{rows_.get(), 2, n_});
  } catch (const std::bad_alloc&) {
    fail(Fault::OutOfMemory, request_.words);
  }
}

void SortCall::sorted(double* dest) const {
  const Matrix& P = request_.P;
  const std::size_t m = P.rows;
  if (sparse_.starts) {
    for (std::size_t c = 0; c < P.cols; ++c) {
      const std::size_t j = (std::size_t)order_[c];
      const std::size_t end = index_at(sparse_.starts, sparse_.index_bytes, j + 1);
      for (std::size_t k = index_at(sparse_.starts, sparse_.index_bytes, j); k < end; ++k)
        dest[c * m + index_at(sparse_.index, sparse_.index_bytes, k)] = stored(P, k);
    }
    return;
  }
  const Reader read = reader(P.type);
  for (std::size_t c = 0; c < P.cols; ++c)
    for (std::size_t r = 0; r < m; ++r)
      dest[c * m + r] = read(P, r, (std::size_t)order_[c]);
}

} // namespace orvane
