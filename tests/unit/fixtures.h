// Test helpers for the library: records from row-major values, their values back, raised texts.
#ifndef ORVANE_UNIT_FIXTURES_H
#define ORVANE_UNIT_FIXTURES_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host.h"
#include "mm_internal.h"
#include "mmatrix.h"

// Runs f and returns the text the error service raised ("" when nothing was raised).
template <class F> std::string raised(F f) {
  try {
    f();
  } catch (const host::Error& e) {
    return e.text;
  }
  return "";
}

// A rows x cols record named name holding values row by row (a placeholder when a dimension is 0).
inline Matrix* make(const char* name, int rows, int cols, const std::vector<double>& values = {}) {
  Matrix* m = matrix(name, rows, cols);
  for (std::size_t k = 0; k < values.size(); ++k)
    m->colptr[k % (std::size_t)cols][k / (std::size_t)cols] = values[k];
  return m;
}

// M's elements row by row.
inline std::vector<double> row_major(const Matrix* m) {
  std::vector<double> v;
  for (int r = 0; r < m->rows; ++r)
    for (int c = 0; c < m->cols; ++c)
      v.push_back(m->colptr[c][r]);
  return v;
}

// The double whose bit pattern is b.
inline double from_bits(uint64_t b) {
  return mm::bit_cast<double>(b);
}

// The bit pattern of x.
inline uint64_t bits(double x) {
  return mm::bit_cast<uint64_t>(x);
}

// The bit patterns of values, so NaN and signed zeros compare exactly.
inline std::vector<uint64_t> bits(const std::vector<double>& values) {
  std::vector<uint64_t> b;
  for (double x : values)
    b.push_back(bits(x));
  return b;
}

#endif
