// mmatrix's private helpers, shared by its source files; users of mmatrix.h never include it.
#ifndef ORVANE_MM_INTERNAL_H
#define ORVANE_MM_INTERNAL_H

// Neither mex.h nor mmatrix.h: the logarithm uses these helpers and needs nothing of the host.
#include <cstddef>
#include <cstdint>
#include <cstring>

struct Matrix;

namespace mm {

// The number of elements of a record, rows x cols, in size_t so that no product overflows.
std::size_t count_of(const Matrix* m);

// Whether x truncated toward zero lies in int32 (false for NaN): only then is (int32_t)x defined.
inline bool truncates_to_int32(double x) {
  return x > -2147483649.0 && x < 2147483648.0;
}

// The value of type To with the bit pattern of x, as C++20's std::bit_cast. Bit patterns move by
// memcpy: reading a value through a pointer of another type breaks aliasing rules.
template <class To, class From> inline To bit_cast(const From& x) {
  static_assert(sizeof(To) == sizeof(From), "bit_cast: the types differ in size");
  To y;
  std::memcpy(&y, &x, sizeof y);
  return y;
}

} // namespace mm

#endif
