// Tests of text output: the same MATLAB assignment on the console and on a stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fixtures.h"
#include "nonfinite.h"

namespace {

// What matrix_write_quick writes for M.
std::string written(const Matrix* m) {
  // The temporary file is opened in binary update mode, so no newline is translated and the
  // position after writing is the exact byte count.
  FILE* f = std::tmpfile();
  EXPECT_NE(f, nullptr);
  matrix_write_quick(f, m);
  // The length must be read before the rewind resets the position; when nothing was written, as
  // for type 2, it is 0 and the read of 0 bytes still matches.
  std::string text((std::size_t)std::ftell(f), '\0');
  std::rewind(f);
  EXPECT_EQ(std::fread(&text[0], 1, text.size(), f), text.size());
  std::fclose(f);
  return text;
}

TEST(Text, BothOutputsWriteTheSameText) {
  struct Row {
    const char* what;
    int rows, cols, type;
    std::vector<double> values;
    std::string want;
  } table[] = {
      {"2x2", 2, 2, 0, {1, 2, 3, 4.5}, "A = ...\n[ 1.000\t 2.000\t; ...\n 3.000\t 4.500\t ];\n"},
      {"placeholder", 0, 0, 0, {}, "A = ...\n[ ];\n"},
      {"1x3", 1, 3, 0, {1, -2.5, 100.25}, "A = ...\n[ 1.000\t-2.500\t100.250\t ];\n"},
      {"3x1", 3, 1, 0, {1, 2, 3}, "A = ...\n[ 1.000\t; ...\n 2.000\t; ...\n 3.000\t ];\n"},
      {"3x0", 3, 0, 0, {}, "A = ...\n[; ...\n; ...\n ];\n"},
      {"0x3", 0, 3, 0, {}, "A = ...\n[ ];\n"},
      {"NaN, infinities, signed zero",
       1,
       5,
       0,
       {kNaN, kInf, -kInf, -0.0, -kNaN},
       "A = ...\n[   NaN\t   Inf\t  -Inf\t-0.000\t   NaN\t ];\n"},
      {"type 2", 2, 2, 2, {1, 2, 3, 4}, ""},
      {"hello", 1, 5, 1, {'h', 'e', 'l', 'l', 'o'}, "A = [ 'hello' ];\n"},
      {"2x3 characters", 2, 3, 1, {'x', 'y', 'z', 'u', 'v', 'w'}, "A = [ 'xyz; ...\nuvw' ];\n"},
      // Truncated toward zero, low 8 bits; no code at all gives '?'.
      {"codes", 1, 7, 1, {65.9, 321, -191, -1, kNaN, 3e9, -kInf}, "A = [ 'AAA\xFF\?\?\?' ];\n"},
      {"character placeholder", 0, 0, 1, {}, "A = [ '' ];\n"},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.what);
    host::CallScope call;
    Matrix* m = matrix("A", 0, 0);
    // The 0x0 rows keep the matrix as created, while 3x0 and 0x3 still go through the
    // initialisation.
    if (row.rows || row.cols) matrix_init_ptr(m, row.rows, row.cols);
    // Values are listed row by row but stored by column: in the 2x3 row, k = 4 ('v') goes to
    // column 1, row 1. With no columns the list is empty, so the modulo by zero is not reached.
    for (std::size_t k = 0; k < row.values.size(); ++k)
      m->colptr[k % row.cols][k / row.cols] = row.values[k];
    m->type = row.type;
    // Discards earlier console text so that the next take holds only this matrix.
    host::take_console();
    matrix_disp(m);
    EXPECT_EQ(host::take_console(), row.want);
    EXPECT_EQ(written(m), row.want);
  }
}

TEST(Text, LongTextAndWideNumbers) {
  host::CallScope call;
  // More text than one buffer, and the widest fixed-point numbers.
  Matrix* m = matrix("wide", 40, 30);
  for (int i = 0; i < 1200; ++i)
    m->data[i] = i % 7 ? i * 0.5 : -1e308;
  std::string want = "wide = ...\n[";
  // -1e308 prints as a sign, 309 digits, a point and 3 decimals; with the tab and terminator that
  // is 316 bytes.
  char item[400];
  for (int r = 0; r < 40; ++r) {
    for (int c = 0; c < 30; ++c) {
      std::snprintf(item, sizeof item, "%6.3f\t", m->colptr[c][r]);
      want += item;
    }
    want += r < 39 ? "; ...\n" : " ];\n";
  }
  host::take_console();
  matrix_disp(m);
  EXPECT_EQ(host::take_console(), want);
  EXPECT_EQ(written(m), want);
}

} // namespace
