// The call layer's evaluation of I(X;Z): the checks of P, of the grouping (a quantizer or its
// cell boundaries) and of the prior, and the information of that grouping.
#include <climits>
#include <cmath>
#include <new>

#include "call.h"

namespace orvane {

namespace {

// The grouping's elements as whole numbers of int range, else the fault.
bool whole(double v) {
  return v == std::floor(v) && v >= (double)INT_MIN && v <= (double)INT_MAX;
}

} // namespace

InformationCall::InformationCall(const InformationRequest& r) : words_(r.words) {
  const Matrix& P = r.P;
  const Matrix& G = r.grouping;
  const Words w = r.words;
  if (P.dims != 2) fail(Fault::PDimensions, w, P.dims);
  if (P.cols > (std::size_t)INT_MAX) fail(Fault::PColumns, w);
  if (r.rows == 2 ? P.rows != 2 : P.rows < 2)
    fail(Fault::PRows, w, P.rows,
         P.cols == 2 && P.rows != 2 ? " Its 2 columns may be the inputs: pass P.T." : "");
  n_ = (int)P.cols;
  prior_ = checked_prior(r.prior, w);

  // Boundaries: a row (a 1-D array for Python) of K + 1 numbers; where either form may be meant,
  // a row that ends in N + base (a quantizer's last entry is 0 or 1, and N >= 1 there).
  const Reader read = reader(G.type);
  const std::size_t count = G.rows * G.cols;
  bool boundaries = r.form == Form::Boundaries;
  if (r.form == Form::Either)
    boundaries =
        G.dims == 2 && G.rows == 1 && G.cols >= 1 && read(G, 0, G.cols - 1) == (double)n_ + r.base;
  try {
    if (boundaries) {
      if (G.dims > 2 || (G.dims == 2 && G.rows != 1) || count < 1 ||
          count - 1 > (std::size_t)INT_MAX)
        fail(Fault::GroupingValue, w, n_);
      k_ = (int)(count - 1);
      cells_ = Block<int>(count);
      for (std::size_t i = 0; i < count; ++i) {
        const double v = read(G, 0, i) - r.base;
        if (!whole(v) || v < 0.0 || v > n_ || (i > 0 && v < cells_[i - 1]))
          fail(Fault::GroupingValue, w, n_);
        cells_[i] = (int)v;
      }
      if (cells_[0] != 0 || cells_[count - 1] != n_) fail(Fault::GroupingValue, w, n_);
    } else {
      if (G.dims != 2 || G.cols != P.cols || G.rows > (std::size_t)INT_MAX)
        fail(Fault::GroupingValue, w, n_);
      k_ = (int)G.rows;
      labels_ = Block<int>((std::size_t)n_);
      for (std::size_t y = 0; y < G.cols; ++y) {
        int ones = 0;
        for (std::size_t z = 0; z < G.rows; ++z) {
          const double v = read(G, z, y);
          if (v == 1.0) {
            labels_[y] = (int)z;
            ++ones;
          } else if (v != 0.0) {
            ones = 2;
          }
        }
        if (ones != 1) fail(Fault::GroupingValue, w, n_);
      }
    }
    rows_ = Block<double>(2 * (std::size_t)n_);
  } catch (const std::bad_alloc&) {
    fail(Fault::OutOfMemory, w);
  }

  const Reader at = reader(P.type);
  double total = 0.0;
  for (std::size_t c = 0; c < P.cols; ++c)
    for (std::size_t q = 0; q < 2; ++q) {
      const double v = at(P, q, c);
      if (!(v >= 0.0) || std::isinf(v)) fail(Fault::PEntries, w);
      rows_[2 * c + q] = v;
      total += v;
    }
  if (!std::isfinite(2.0 * total)) fail(Fault::POverflow, w);
  warns_ = extra_rows(&warning_, P, w);
}

double InformationCall::run() const {
  const Channel ch{rows_.get(), 2, n_};
  try {
    return cells_.get() ? information(ch, cells_.get(), k_, prior_)
                        : labelled_information(ch, labels_.get(), k_, prior_);
  } catch (const std::bad_alloc&) {
    fail(Fault::OutOfMemory, words_);
  }
}

} // namespace orvane
