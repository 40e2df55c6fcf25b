// Tests of the Gaussian generators and the random fills: sequences, the cache, storage order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "generators.h"
#include "host.h"
#include "mmatrix.h"

namespace {

std::vector<double> elements(const Matrix* m) {
  return std::vector<double>(m->data, m->data + (std::size_t)m->rows * m->cols);
}

std::string differs(const char* what, const std::vector<double>& got,
                    const std::vector<double>& want) {
  if (got == want) return "";
  std::string s = std::string(what) + ":";
  char number[32];
  for (double v : got) {
    std::snprintf(number, sizeof number, " %.17g", v);
    s += number;
  }
  return s + "\n";
}

// Runs check in a new process of this test binary, where every static generator state still
// holds its load-time value; check returns what it found wrong, or "".
template <class Check> void in_fresh_process(Check check) {
  GTEST_FLAG_SET(death_test_style, "threadsafe"); // re-executes the binary for this test alone
  EXPECT_EXIT(
      {
        const std::string wrong = check();
        std::fputs(wrong.c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(wrong.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Gauss, StaticFillsRightAfterLoad) {
  in_fresh_process([] {
    host::CallScope call;
    std::string wrong;
    // Fills without elements make no draw, so the fills below still meet load-time storage.
    Matrix* none = matrix("none", 0, 0);
    matrix_randq(none);
    matrix_randnq(none);

    Matrix* u = matrix("u", 2, 2);
    matrix_randq(u);
    wrong += differs("matrix_randq 2x2", elements(u), head(kUniformSeedOne, 4));
    // matrix_randnq's first fill seeds from 1 too, discarding the table matrix_randq left.
    Matrix* g = matrix("g", 1, 4);
    matrix_randnq(g);
    wrong += differs("matrix_randnq 1x4", elements(g), kGaussSeedOne);

    // An odd fill leaves a deviate in the cache that gasdev shares: the next caller gets it, with
    // a fresh negative seed that stays unused. No one else drew, so the stream is a seed-1 one.
    State twin(randstate_init(1));
    Matrix* six = matrix("six", 1, 6);
    matrix_randn(six, twin.get());
    Matrix* one = matrix("one", 1, 1);
    matrix_randnq(one);
    int64_t idum = -9;
    const double cached = gasdev(&idum);
    wrong += differs("odd fill, then gasdev", {one->data[0], cached, (double)idum},
                     {six->data[4], six->data[5], -9.0});
    return wrong;
  });
}

TEST(Gauss, ExplicitFillsInStorageOrder) {
  host::CallScope call;
  State s(randstate_init(1));
  Matrix* u = matrix("u", 2, 2);
  matrix_rand(u, s.get());
  EXPECT_EQ(elements(u), head(kUniformSeedOne, 4));
  EXPECT_EQ(u->colptr[1][0], kUniformSeedOne[2]); // M(0, 1) is the third draw

  State n(randstate_init(-1));
  Matrix* g = matrix("g", 1, 4);
  matrix_randn(g, n.get());
  EXPECT_EQ(elements(g), kGaussSeedOne);

  const struct { int rows, cols; } shapes[] = {{3, 5}, {5, 3}};
  for (const auto& shape : shapes) {
    SCOPED_TRACE(std::to_string(shape.rows) + "x" + std::to_string(shape.cols));
    State a(randstate_init(11)), b(randstate_init(11));
    Matrix* m = matrix("m", shape.rows, shape.cols);
    matrix_rand(m, a.get());
    for (int c = 0; c < m->cols; ++c)
      for (int r = 0; r < m->rows; ++r)
        ASSERT_EQ(ran2s(b.get()), (float)m->colptr[c][r]);
    matrix_randn(m, a.get()); // the same record goes on, now with normal deviates
    for (int c = 0; c < m->cols; ++c)
      for (int r = 0; r < m->rows; ++r)
        ASSERT_EQ(gasdevs(b.get()), (float)m->colptr[c][r]);
  }
}

TEST(Gauss, RecordCacheAfterAnOddFill) {
  host::CallScope call;
  State s(randstate_init(1));
  Matrix* odd = matrix("odd", 1, 3);
  matrix_randn(odd, s.get());
  EXPECT_EQ(elements(odd), head(kGaussSeedOne, 3));
  EXPECT_EQ(s->iset, 1);

  // A fill without elements changes nothing, not even the cache.
  RandState before;
  std::memcpy(&before, s.get(), sizeof before);
  Matrix* none = matrix("none", 0, 0);
  matrix_rand(none, s.get());
  matrix_randn(none, s.get());
  EXPECT_EQ(std::memcmp(&before, s.get(), sizeof before), 0);

  EXPECT_EQ((double)gasdevs(s.get()), kGaussSeedOne[3]);
  EXPECT_EQ(s->iset, 0);
}

TEST(Gauss, StaticCacheIsSharedAndSurvivesSeeding) {
  // Whatever earlier callers left: a caller with a fresh seed gets any cached deviate first and
  // seeds on the call after it, so within two calls it has drawn its first pair.
  int64_t first = -1;
  float g = 0.0f;
  for (int i = 0; i < 2 && first < 0; ++i)
    g = gasdev(&first);
  EXPECT_EQ((double)g, kGaussSeedOne[0]);

  // The pair's other half waits in the cache for whichever caller comes next.
  int64_t second = -3;
  EXPECT_EQ((double)gasdev(&second), kGaussSeedOne[1]);
  EXPECT_EQ(second, -3);

  // Its next call seeds, and from then on it follows an explicit stream of the same seed.
  State twin(randstate_init(3));
  for (int i = 0; i < 10; ++i)
    ASSERT_EQ(gasdev(&second), gasdevs(twin.get())) << "draw " << i;
  EXPECT_GT(second, 0);
}

TEST(Gauss, MomentsOverAMillionDraws) {
  constexpr int kDraws = 1000000;
  State s(randstate_init(777));
  double sum = 0.0, squares = 0.0;
  for (int i = 0; i < kDraws; ++i) {
    const double x = gasdevs(s.get());
    sum += x;
    squares += x * x;
  }
  const double mean = sum / kDraws, variance = squares / kDraws - mean * mean;
  // Standard errors: 0.001 for the mean, about 0.0014 for the variance.
  EXPECT_NEAR(mean, 0.0, 0.005);
  EXPECT_NEAR(variance, 1.0, 0.008);
}

} // namespace
