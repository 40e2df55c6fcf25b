// Tests of the uniform generators: the seeded sequence, sharing, seed reduction, range, uniformity.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "generators.h"
#include "host.h"
#include "mmatrix.h"

namespace {

State make_state(int64_t seed) {
  return State(randstate_init(seed));
}

std::vector<double> draws(RandState* s, int n) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i)
    v.push_back(ran2s(s));
  return v;
}

std::vector<double> static_draws(int64_t* idum, int n) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i)
    v.push_back(ran2(idum));
  return v;
}

// a^n mod m by repeated squaring, independently of the generator's decomposition.
int64_t power_mod(int64_t a, int n, int64_t m) {
  unsigned __int128 result = 1, base = (unsigned __int128)a;
  for (; n; n >>= 1, base = base * base % m)
    if (n & 1) result = result * base % m;
  return (int64_t)result;
}

// Empty when every state lies in its generator's range, else what does not.
std::string out_of_range(const RandState* s) {
  if (s->idum < 1 || s->idum > 2147483562) return "idum " + std::to_string(s->idum);
  if (s->idum2 < 1 || s->idum2 > 2147483398) return "idum2 " + std::to_string(s->idum2);
  if (s->iy < 1 || s->iy > 2147483562) return "iy " + std::to_string(s->iy);
  for (int64_t v : s->iv)
    if (v < 1 || v > 2147483562) return "iv entry " + std::to_string(v);
  return "";
}

TEST(Uniform, SeededSequence) {
  const std::vector<double>& want = kUniformSeedOne;
  for (int64_t seed : {-1, 0}) {
    SCOPED_TRACE("ran2 from " + std::to_string(seed));
    int64_t idum = seed;
    EXPECT_EQ(static_draws(&idum, 5), want);
  }
  // The most negative value, whose negation does not fit, also seeds as 1.
  for (int64_t seed : {int64_t{1}, int64_t{-1}, INT64_MIN}) {
    SCOPED_TRACE("randstate_init(" + std::to_string(seed) + ")");
    State s = make_state(seed);
    EXPECT_EQ(draws(s.get(), 5), want);
  }
}

TEST(Uniform, NewStateAndTheSeedingDraw) {
  State s = make_state(5);
  EXPECT_EQ(s->idum2, 123456789);
  EXPECT_EQ(s->iy, 0);
  EXPECT_EQ(s->idum, -5);
  EXPECT_EQ(s->iset, 0);
  EXPECT_EQ(make_state(-5)->idum, -5);

  // The seeding draw takes the first generator 41 steps from the seed, the second one step; each
  // later draw takes one step of each. The Gaussian cache is never touched.
  s->iset = 1;
  s->gset = 42.0f;
  ran2s(s.get());
  EXPECT_EQ(s->idum, power_mod(40014, 41, 2147483563) * 5 % 2147483563);
  EXPECT_EQ(s->idum2, 40692 * 5);
  ran2s(s.get());
  EXPECT_EQ(s->idum, power_mod(40014, 42, 2147483563) * 5 % 2147483563);
  EXPECT_EQ(s->idum2, int64_t{40692} * 40692 * 5 % 2147483399);
  EXPECT_EQ(s->iset, 1);
  EXPECT_EQ(s->gset, 42.0f);

  // Seed 0 takes the clock.
  const int64_t before = (int64_t)std::time(nullptr);
  State clock = make_state(0);
  const int64_t after = (int64_t)std::time(nullptr);
  EXPECT_LE(-clock->idum, after);
  EXPECT_GE(-clock->idum, before);
}

TEST(Uniform, RecordsAreIndependentStaticCallersShareTheTable) {
  State a = make_state(7), b = make_state(7);
  std::vector<double> from_a, from_b;
  for (int i = 0; i < 12; ++i) {
    from_a.push_back(ran2s(a.get()));
    if (i % 3 != 2) from_b.push_back(ran2s(b.get())); // b falls behind a
  }
  while (from_b.size() < from_a.size())
    from_b.push_back(ran2s(b.get()));
  EXPECT_EQ(from_a, from_b);

  // Two static callers with their own idum still draw on one table and one second generator:
  // a second caller's seeding replaces the first one's table.
  int64_t first = -1, second = -3;
  ran2(&first);
  ran2(&second);
  std::vector<double> interleaved = static_draws(&first, 4);
  int64_t alone = -1;
  std::vector<double> solo = static_draws(&alone, 5);
  solo.erase(solo.begin());
  EXPECT_NE(interleaved, solo);
  // The same seed in a record is unaffected by all that static drawing.
  State c = make_state(1);
  EXPECT_EQ(draws(c.get(), 5), kUniformSeedOne);
}

TEST(Uniform, OutOfRangeSeedsAreReducedIntoTheGenerators) {
  // Magnitudes above 2147483398 wrap as 1 + (v - 1) mod 2147483398.
  const struct {
    int64_t seed, same_as;
  } rows[] = {
      {2147483398, 2147483398},
      {2147483399, 1},
      {-2147483400, 2},
      {2147483562, 164},
      {2147483563, 165},
      {2 * int64_t{2147483398} + 9, 9},
      {INT64_MAX, 1 + (INT64_MAX - 1) % 2147483398},
      {-INT64_MAX, 1 + (INT64_MAX - 1) % 2147483398},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("seed " + std::to_string(row.seed));
    State s = make_state(row.seed), same = make_state(row.same_as);
    EXPECT_EQ(draws(s.get(), 50), draws(same.get(), 50));
    EXPECT_EQ(out_of_range(s.get()), "");
  }
  // A positive first-generator state above 2147483562 wraps as 1 + (v - 1) mod 2147483562.
  const int64_t positive[] = {2147483563, 2147483562 + 7, INT64_MAX};
  for (int64_t idum : positive) {
    SCOPED_TRACE("idum " + std::to_string(idum));
    State s = make_state(1);
    ran2s(s.get());
    RandState twin;
    std::memcpy(&twin, s.get(), sizeof twin);
    s->idum = idum;
    twin.idum = 1 + (idum - 1) % 2147483562;
    for (int i = 0; i < 50; ++i) {
      ASSERT_EQ(ran2s(s.get()), ran2s(&twin)) << "draw " << i;
      ASSERT_EQ(out_of_range(s.get()), "") << "draw " << i;
    }
  }
  // In the static form too, seeds and states of any size keep to the table.
  for (int64_t idum : {INT64_MIN + 1, int64_t{-2147483399}, INT64_MAX}) {
    for (int i = 0; i < 100; ++i) {
      const float u = ran2(&idum);
      ASSERT_TRUE(u > 0.0f && u < 1.0f);
      ASSERT_TRUE(idum >= 1 && idum <= 2147483562) << idum;
    }
  }
}

TEST(Uniform, OutputEnds) {
  // A state whose next draw yields a chosen integer output: from idum2 = 1 the second generator
  // steps to 40692, and slot 0's entry minus that is the output (2147483562 added below 1).
  constexpr int64_t kStep = 40692, kTop = 2147483562;
  const struct {
    int64_t entry;
    uint32_t bits;
  } rows[] = {
      {kStep + 1, 0x30000000u},          // output 1 gives 2^-31, the smallest deviate
      {kStep + kTop, 0x3F7FFFFEu},       // the largest output rounds to 1.0f and is clamped
      {kStep, 0x3F7FFFFEu},              // 0 wraps to the largest output
      {kStep + kTop - 300, 0x3F7FFFFEu}, // rounds to the clamp value itself
      {kStep + kTop - 400, 0x3F7FFFFDu}, // the next float below it passes unchanged
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("table entry " + std::to_string(row.entry));
    State s = make_state(1);
    s->idum = 1;
    s->idum2 = 1;
    s->iy = 0;
    s->iv[0] = row.entry;
    const float u = ran2s(s.get());
    uint32_t bits;
    std::memcpy(&bits, &u, sizeof bits);
    EXPECT_EQ(bits, row.bits);
  }
}

TEST(Uniform, RangeAndChiSquareOverAMillionDraws) {
  constexpr int kDraws = 1000000, kBins = 1000;
  const float lowest = 1.0f / 2147483648.0f; // 2^-31
  const float highest = 0.99999988079071044921875f;
  State s = make_state(20240611);
  std::vector<int> bins(kBins, 0);
  int outside = 0;
  for (int i = 0; i < kDraws; ++i) {
    const float u = ran2s(s.get());
    if (!(u >= lowest && u <= highest)) ++outside;
    ++bins[(int)((double)u * kBins)];
  }
  EXPECT_EQ(outside, 0);
  double chi2 = 0.0;
  const double expected = (double)kDraws / kBins;
  for (int n : bins)
    chi2 += (n - expected) * (n - expected) / expected;
  // 999 degrees of freedom: mean 999, standard deviation about 44.7; the bounds are six of them.
  EXPECT_GT(chi2, 999.0 - 6 * 44.7);
  EXPECT_LT(chi2, 999.0 + 6 * 44.7);
}

} // namespace
