// Uniform deviates: L'Ecuyer's combined congruential generator behind a Bays-Durham shuffle table.
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "mmatrix.h"

namespace {

// The two multiplicative generators, each with the quotient and remainder of Schrage's
// decomposition (modulus = multiplier * quotient + remainder).
constexpr int64_t kM1 = 2147483563, kA1 = 40014, kQ1 = 53668, kR1 = 12211;
constexpr int64_t kM2 = 2147483399, kA2 = 40692, kQ2 = 52774, kR2 = 3791;
constexpr int kTable = 32;
constexpr int kWarmUp = 8;
constexpr int64_t kDivisor = 1 + (kM1 - 1) / kTable; // maps 1..kM1-1 onto slots 0..31
constexpr double kScale = 1.0 / 2147483563.0;
// The largest integer output rounds to 1.0 in single precision; the clamp keeps results below 1.
constexpr double kClampAbove = 0.99999988;
constexpr float kClamped = 0.99999988079071044921875f; // 0x3F7FFFFE

// The largest seed magnitude and positive state the generators take. Larger values would carry a
// state out of its generator's range and the table index out of 0..31, so they are brought into
// 1..limit as 1 + (v - 1) mod limit. Values within the limits keep their sequences.
constexpr int64_t kSeedLimit = kM2 - 1;  // seed magnitudes: both generators start there
constexpr int64_t kStateLimit = kM1 - 1; // positive first-generator states

int64_t reduce(int64_t v, int64_t limit) {
  return v > limit ? 1 + (v - 1) % limit : v;
}

// a * x mod m for 0 <= x < m, without forming a * x.
int64_t schrage(int64_t x, int64_t a, int64_t q, int64_t r, int64_t m) {
  const int64_t k = x / q;
  x = a * (x - k * q) - k * r;
  return x < 0 ? x + m : x;
}
int64_t first_step(int64_t x) {
  return schrage(x, kA1, kQ1, kR1, kM1);
}
int64_t second_step(int64_t x) {
  return schrage(x, kA2, kQ2, kR2, kM2);
}

// Seeds both generators from -idum (1 when that is not positive) and fills the table after the
// warm-up steps.
void seed(RandState* s) {
  int64_t v = s->idum < -INT64_MAX ? 1 : -s->idum; // the most negative value has no negation
  if (v < 1) v = 1;
  v = reduce(v, kSeedLimit);
  s->idum2 = v;
  for (int j = kTable + kWarmUp - 1; j >= 0; --j) {
    v = first_step(v);
    if (j < kTable) s->iv[j] = v;
  }
  s->idum = v;
  s->iy = s->iv[0];
}

// ran2's storage: the table, second generator and previous output shared by every static-form
// caller (the record's idum and Gaussian fields go unused). Never reset while the plug-in is
// loaded.
RandState shared = {123456789, 0, {0}, 0, 0, 0.0f};

} // namespace

float ran2s(RandState* s) {
  if (s->idum <= 0)
    seed(s);
  else
    s->idum = reduce(s->idum, kStateLimit);
  s->idum = first_step(s->idum);
  s->idum2 = second_step(s->idum2);
  const int64_t j = s->iy / kDivisor;
  s->iy = s->iv[j] - s->idum2;
  s->iv[j] = s->idum;
  if (s->iy < 1) s->iy += kM1 - 1;
  const float u = (float)(kScale * (double)s->iy);
  return (double)u > kClampAbove ? kClamped : u;
}

float ran2(int64_t* idum) {
  shared.idum = *idum;
  const float u = ran2s(&shared);
  *idum = shared.idum;
  return u;
}

RandState* randstate_init(int64_t seed) {
  // Zero-filled: a record whose first draw is told not to seed (a positive idum set by its
  // owner) then reads a defined table, as the static form does at load.
  RandState* s = (RandState*)std::calloc(1, sizeof(RandState));
  if (!s) error("randstate_init: failed to allocate the generator state\n");
  s->idum2 = 123456789;
  s->iy = 0;
  // A clock that fails reads as -1, which still asks for seeding.
  if (seed == 0) seed = (int64_t)std::time(nullptr);
  s->idum = seed < 0 ? seed : -seed;
  s->iset = 0;
  return s;
}
