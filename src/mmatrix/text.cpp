// Text output: a record as a MATLAB assignment statement, on the host console or a caller's stream.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "mm_internal.h"
#include "mmatrix.h"

namespace {

// Collects the text in a fixed buffer and hands it on in pieces, so both outputs get the same bytes
// from one formatter.
class Writer {
public:
  explicit Writer(FILE* stream) : stream_(stream) {}
  ~Writer() { flush(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void put(const char* text, std::size_t n) {
    if (n > sizeof buf_ - len_) flush();
    if (n > sizeof buf_) return emit(text, n);
    std::memcpy(buf_ + len_, text, n);
    len_ += n;
  }
  void put(const char* text) { put(text, std::strlen(text)); }
  void put(char c) { put(&c, 1); }

private:
  void flush() {
    emit(buf_, len_);
    len_ = 0;
  }
  void emit(const char* p, std::size_t n) {
    if (stream_) {
      std::fwrite(p, 1, n, stream_);
      return;
    }
    // The console takes text; a NUL byte (a character element of code 0) goes as "%c".
    while (n) {
      const char* nul = (const char*)std::memchr(p, '\0', n);
      const std::size_t run = nul ? (std::size_t)(nul - p) : n;
      if (run) mexPrintf("%.*s", (int)run, p);
      if (!nul) break;
      mexPrintf("%c", '\0');
      p += run + 1;
      n -= run + 1;
    }
  }

  FILE* stream_;
  char buf_[4096];
  std::size_t len_ = 0;
};

// "%6.3f\t", except that NaN and the infinities are spelled as MATLAB shows them, in the same
// field width, whatever the C library's own spelling.
void put_number(Writer& w, double x) {
  char item[400]; // the widest finite double in %6.3f is 309 digits, a sign and ".000"
  if (std::isnan(x))
    std::snprintf(item, sizeof item, "%6s\t", "NaN");
  else if (std::isinf(x))
    std::snprintf(item, sizeof item, "%6s\t", x > 0 ? "Inf" : "-Inf");
  else
    std::snprintf(item, sizeof item, "%6.3f\t", x);
  w.put(item);
}

// The character of an element: its truncation to int32, low 8 bits. An element that is NaN or
// outside int32 has no code and is written as '?'.
char character_of(double x) {
  if (!mm::truncates_to_int32(x)) return '?';
  return (char)(unsigned char)((uint32_t)(int32_t)x & 0xFFu);
}

void format(Writer& w, const Matrix* m) {
  const int R = m->rows, C = m->cols;
  if (m->type != 0 && m->type != 1) return;
  const bool text = m->type == 1;
  char head[64];
  std::snprintf(head, sizeof head, text ? "%.31s = [ '" : "%.31s = ...\n[", m->name);
  w.put(head);
  for (int r = 0; r < R; ++r) {
    // The last row is written only when there are columns; every other row ends in "; ...\n".
    if (r == R - 1 && C < 1) break;
    for (int c = 0; c < C; ++c) {
      const double x = m->colptr[c][r];
      if (text)
        w.put(character_of(x));
      else
        put_number(w, x);
    }
    if (r < R - 1) w.put("; ...\n");
  }
  w.put(text ? "' ];\n" : " ];\n");
}

} // namespace

void matrix_disp(const Matrix* m) {
  Writer w(nullptr);
  format(w, m);
}

void matrix_write_quick(FILE* stream, const Matrix* m) {
  Writer w(stream);
  format(w, m);
}
