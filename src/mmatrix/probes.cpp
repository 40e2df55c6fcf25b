// Numeric diagnostics: NaN makers and tests, byte dumps, the rounding-limit probe, a string hash.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "mm_internal.h"
#include "mmatrix.h"

void NaNf(float* out) {
  *out = mm::bit_cast<float>(0x7FFFFFFFu);
}

void NaNd(double* out) {
  *out = mm::bit_cast<double>(0x7FFFFFFFFFFFFFFFu);
}

int IsNaNf(float x) {
  return (mm::bit_cast<uint32_t>(x) >> 23 & 0xFFu) == 0xFFu;
}

int IsNaNd(double x) {
  return (mm::bit_cast<uint64_t>(x) >> 52 & 0x7FFu) == 0x7FFu;
}

int parsed(FILE* stream, double x) {
  unsigned char bytes[sizeof x];
  std::memcpy(bytes, &x, sizeof x);
  std::fprintf(stream, "%lf=", x);
  for (unsigned char b : bytes)
    std::fprintf(stream, "%2X ", (unsigned)b);
  std::fputc('\n', stream);
  return 0;
}

int parsef(float x) {
  unsigned char bytes[sizeof x];
  std::memcpy(bytes, &x, sizeof x);
  mexPrintf("%f=", (double)x);
  for (unsigned char b : bytes)
    mexPrintf("%2X ", (unsigned)b);
  mexPrintf("\n");
  return 0;
}

double findeps() {
  double lo = 0.0, hi = 1.0;
  for (int pass = 1; pass <= 29; ++pass) {
    const double step = (hi - lo) / 10.0;
    double t = lo;
    for (int test = 0; test < 10; ++test) {
      mexPrintf("testing=%30.30E\n", t);
      if (1.0 - (1.0 - t) != 0.0) {
        hi = t;
        break;
      }
      lo = t;
      t += step;
    }
    mexPrintf("=============== %d\n", pass);
  }
  return hi;
}

int32_t strhash(const char* s) {
  // Unsigned, so the wrap-around is defined: h keeps the low 32 bits of the sum, and w shifts out
  // of 64 bits to 0 at the fourteenth character.
  uint32_t h = 0;
  uint64_t w = 1;
  for (const char* p = s; *p; ++p) {
    if (w == 0) error("str2num: well, that did not work\n");
    // Every multiplier printed is 32^i for i <= 12, below 2^63; formatted here because long is
    // 32 bits on some platforms.
    char text[24];
    std::snprintf(text, sizeof text, "%" PRId64 "\n", (int64_t)w);
    mexPrintf("%s", text);
    const int32_t code = (int8_t)*p;
    h += (uint32_t)(code - 97) * (uint32_t)w;
    w <<= 5;
  }
  // The low 32 bits as a signed value, without relying on an out-of-range conversion.
  return h <= 0x7FFFFFFFu ? (int32_t)h : -(int32_t)~h - 1;
}

int pakm(const char* text) {
  mexPrintf("%s", text);
  mexPrintf("Press Enter.");
  return std::getchar();
}
