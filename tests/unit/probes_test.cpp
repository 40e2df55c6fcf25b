// Tests of the numeric diagnostics: NaN makers and tests, byte dumps, findeps, strhash, pakm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "fixtures.h"
#include "host.h"
#include "mmatrix.h"

namespace {

// Everything written to a temporary stream by write(stream).
template <class F> std::string stream_text(F write) {
  FILE* f = std::tmpfile();
  // The returned text equals none of the expected dumps, so a missing temporary file shows up as a
  // failed comparison in the caller.
  if (!f) return "(no temporary file)";
  write(f);
  // The stream has just been written, and C requires a reposition between writing and reading;
  // this one also puts the read at the first byte.
  std::rewind(f);
  std::string s;
  // The character stays an int until it has been compared, so that a byte of 0xFF is not taken for
  // EOF.
  for (int c; (c = std::fgetc(f)) != EOF;)
    s += (char)c;
  std::fclose(f);
  return s;
}

// The results are compared as bit patterns, since a NaN is unequal even to itself. Both patterns
// have the sign clear and every exponent and fraction bit set.
TEST(Probes, NaNMakersWriteTheirPatterns) {
  double d = 0.0;
  NaNd(&d);
  EXPECT_EQ(bits(d), 0x7FFFFFFFFFFFFFFFu);
  float f = 0.0f;
  NaNf(&f);
  EXPECT_EQ(mm::bit_cast<uint32_t>(f), 0x7FFFFFFFu);
}

TEST(Probes, IsNaNdLooksOnlyAtTheExponent) {
  double made;
  NaNd(&made);
  // Infinities want 1 as well: their exponent bits are all ones, like a NaN's, and the fraction is
  // not consulted. DBL_MAX has an exponent field of 0x7FE, one below all ones, and so wants 0.
  const struct {
    const char* what;
    double x;
    int want;
  } rows[] = {
      {"NaNd", made, 1},
      {"quiet NaN", std::numeric_limits<double>::quiet_NaN(), 1},
      {"negative NaN with payload", from_bits(0xFFF0000000000001u), 1},
      {"+inf", HUGE_VAL, 1},
      {"-inf", -HUGE_VAL, 1},
      {"0", 0.0, 0},
      {"-0", -0.0, 0},
      {"largest finite", DBL_MAX, 0},
      {"most negative finite", -DBL_MAX, 0},
      {"smallest subnormal", std::numeric_limits<double>::denorm_min(), 0},
      {"1", 1.0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(IsNaNd(row.x), row.want);
  }
}

TEST(Probes, IsNaNfLooksOnlyAtTheExponent) {
  float made;
  NaNf(&made);
  const struct {
    const char* what;
    float x;
    int want;
  } rows[] = {
      {"NaNf", made, 1},
      {"quiet NaN", std::numeric_limits<float>::quiet_NaN(), 1},
      {"negative NaN with payload", mm::bit_cast<float>(0xFF800001u), 1},
      {"+inf", HUGE_VALF, 1},
      {"-inf", -HUGE_VALF, 1},
      {"0", 0.0f, 0},
      {"-0", -0.0f, 0},
      {"largest finite", FLT_MAX, 0},
      {"smallest subnormal", std::numeric_limits<float>::denorm_min(), 0},
      {"1", 1.0f, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(IsNaNf(row.x), row.want);
  }
}

// 1.0 is 0x3FF0000000000000, and a little-endian machine stores its low byte first: six zero
// bytes, then F0 and 3F. Each byte takes two places, padded with a blank, and a space follows. The
// expected texts hold only for that byte order.
TEST(Probes, ByteDumpsInMemoryOrder) {
  int result = -1;
  EXPECT_EQ(stream_text([&](FILE* f) { result = parsed(f, 1.0); }),
            "1.000000= 0  0  0  0  0  0 F0 3F \n");
  EXPECT_EQ(result, 0);
  // The sign lives in the last byte.
  EXPECT_EQ(stream_text([](FILE* f) { parsed(f, -2.5); }), "-2.500000= 0  0  0  0  0  0  4 C0 \n");

  // Text left by earlier calls is taken first, so the next take holds the output of parsef alone.
  host::take_console();
  EXPECT_EQ(parsef(1.0f), 0);
  EXPECT_EQ(host::take_console(), "1.000000= 0  0 80 3F \n");
  parsef(-0.1f);
  // -0.1f is 0xBDCCCCCD, whose bytes from the lowest up are CD CC CC BD.
  EXPECT_EQ(host::take_console(), "-0.100000=CD CC CC BD \n");
}

TEST(Probes, FindepsTrace) {
  host::take_console();
  const double eps = findeps();
  const std::string trace = host::take_console();

  int tests = 0, passes = 0, tests_in_pass = 0;
  std::string first_line = trace.substr(0, trace.find('\n') + 1);
  for (std::size_t at = 0; at < trace.size();) {
    const std::size_t end = trace.find('\n', at);
    // This has to end the test: with end at npos, end + 1 wraps to 0 and the loop would scan the
    // trace from its start for ever.
    ASSERT_NE(end, std::string::npos) << "unterminated line";
    const std::string line = trace.substr(at, end - at);
    if (line.rfind("testing=", 0) == 0) {
      ++tests;
      ++tests_in_pass;
    } else {
      ++passes;
      ASSERT_EQ(line, "=============== " + std::to_string(passes));
      // The first 16 passes account for 32 of the 95 test lines; the other 63 come after the
      // sixteenth separator.
      if (passes <= 16) {
        EXPECT_EQ(tests_in_pass, 2) << "pass " << passes;
      }
      tests_in_pass = 0;
    }
    at = end + 1;
  }
  EXPECT_EQ(tests, 95);
  EXPECT_EQ(passes, 29);
  EXPECT_EQ(first_line, "testing=0.000000000000000000000000000000E+00\n");

  char shown[32];
  std::snprintf(shown, sizeof shown, "%.13g", eps);
  EXPECT_STREQ(shown, "5.551115123126e-17");
  // Doubles just below 1 are 2^-53 apart, so 1 - 2^-54 is a tie that rounds to the even neighbour,
  // 1, and the difference vanishes. Anything larger rounds down to 1 - 2^-53. The 13 digits above
  // are the same for both values, so only these comparisons tell eps from the limit.
  const double limit = std::ldexp(1.0, -54);
  EXPECT_GT(eps, limit);
  EXPECT_NE(1.0 - (1.0 - eps), 0.0);
  EXPECT_EQ(1.0 - (1.0 - limit), 0.0);
}

// The wanted values are sums of (code - 97) * 32^i, kept to 32 signed bits: "abc" gives 0*1 + 1*32
// + 2*1024 = 2080, and "A" gives 65 - 97 = -32. In "aaaaaac" the last term is 2 * 2^30 = 2^31,
// which wraps to INT32_MIN. The eighth multiplier is 2^35, a multiple of 2^32, hence the zero for
// the longest string.
TEST(Probes, StrhashValuesAndMultipliers) {
  std::string thirteen; // the 13 multipliers a 13-character string prints
  for (int i = 0; i < 13; ++i)
    thirteen += std::to_string(int64_t{1} << 5 * i) + "\n";
  const struct {
    const char* s;
    int32_t want;
    std::string console;
  } rows[] = {
      {"abc", 2080, "1\n32\n1024\n"},
      {"", 0, ""},
      {"A", -32, "1\n"},
      {"\xff", -98, "1\n"}, // bytes count as signed 8-bit codes
      {"aaaaaac", INT32_MIN, "1\n32\n1024\n32768\n1048576\n33554432\n1073741824\n"},
      {"zzzzzzz", 1939662649, "1\n32\n1024\n32768\n1048576\n33554432\n1073741824\n"},
      {"aaaaaaazzzzzz", 0, thirteen}, // from the eighth character on, terms add nothing
  };
  host::take_console();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.s);
    EXPECT_EQ(strhash(row.s), row.want);
    EXPECT_EQ(host::take_console(), row.console);
  }
  // Checks the expected text itself: the thirteenth multiplier is 2^60, which needs the 64-bit
  // shift above.
  EXPECT_NE(thirteen.find("\n1152921504606846976\n"), std::string::npos);
}

// The fourteenth multiplier would be 2^65, beyond 64 bits. The thirteen before it are already on
// the console when the error is raised.
TEST(Probes, StrhashFailsPastThirteenCharacters) {
  host::take_console();
  std::string text;
  try {
    strhash("abcdefghijklmn");
  } catch (const host::Error& e) {
    text = e.text;
  }
  EXPECT_EQ(text, "str2num: well, that did not work\n");
  const std::string console = host::take_console();
  EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 13);
  // The tail is 21 characters: the 19 digits of 2^60 and a newline on each side.
  EXPECT_EQ(console.substr(console.size() - 21), "\n1152921504606846976\n");
}

TEST(Probes, PakmReadsOneCharacterFromStandardInput) {
  FILE* input = std::tmpfile();
  ASSERT_NE(input, nullptr);
  std::fputs("q\n", input);
  // The text must be in the file, not in this stream's buffer, before stdin opens it. The rewind
  // matters where opening /dev/fd/N shares the descriptor's offset.
  std::fflush(input);
  std::rewind(input);
  // The test supplies standard input: a copy of the temporary file's descriptor on fd 0.
  char path[64];
  std::snprintf(path, sizeof path, "/dev/fd/%d", fileno(input));
  ASSERT_NE(std::freopen(path, "r", stdin), nullptr);

  host::take_console();
  EXPECT_EQ(pakm("Halfway. "), 'q');
  EXPECT_EQ(host::take_console(), "Halfway. Press Enter.");
  // The first call took only 'q', so the newline is still there for this one, and the third call
  // meets the end of the input.
  EXPECT_EQ(pakm(""), '\n');
  EXPECT_EQ(pakm("done"), EOF);
  EXPECT_EQ(host::take_console(), "Press Enter.donePress Enter.");

  // Leaves stdin open at an empty source, so that a later read gets end of file and not this
  // test's input.
  std::freopen("/dev/null", "r", stdin);
  std::fclose(input);
}

} // namespace
