// Gaussian deviates by the polar method, and matrices filled with uniform or Gaussian deviates.
#include <cmath>
#include <cstdint>

#include "mm_internal.h"
#include "mmatrix.h"

namespace {

// The Gaussian generators' one natural logarithm: the plug-in's own, the same bits everywhere.
double natural_log(double x) {
  return mm_log(x);
}

// One normal deviate: the cached one when the cache is full, else a new pair from the uniform
// source, of which the deviate built from the second draw is returned and the first cached.
template <class Uniform> float polar(int32_t* iset, float* gset, Uniform uniform) {
  if (*iset) {
    *iset = 0;
    return *gset;
  }
  float x, y, rsq;
  do {
    x = (float)(2.0 * (double)uniform() - 1.0);
    y = (float)(2.0 * (double)uniform() - 1.0);
    rsq = x * x + y * y; // single precision, as the sequences are defined
  } while (rsq >= 1.0f || rsq == 0.0f);
  const float fac = (float)std::sqrt(-2.0 * natural_log((double)rsq) / (double)rsq);
  *gset = x * fac;
  *iset = 1;
  return y * fac;
}

// gasdev's cache, shared by every caller whatever idum it passes; seeding leaves it alone.
int32_t static_iset = 0;
float static_gset = 0.0f;

// The static fills' own first-generator states: the first fill of each after load seeds from 1.
int64_t randq_seed = -1;
int64_t randnq_seed = -1;

// Writes consecutive deviates into M's elements in storage order; no elements, no draw.
template <class Deviate> void fill(Matrix* m, Deviate deviate) {
  const std::size_t count = mm::count_of(m);
  for (std::size_t i = 0; i < count; ++i)
    m->data[i] = (double)deviate();
}

} // namespace

float gasdev(int64_t* idum) {
  return polar(&static_iset, &static_gset, [idum] { return ran2(idum); });
}

float gasdevs(RandState* state) {
  return polar(&state->iset, &state->gset, [state] { return ran2s(state); });
}

void matrix_rand(Matrix* m, RandState* state) {
  fill(m, [state] { return ran2s(state); });
}

void matrix_randq(Matrix* m) {
  fill(m, [] { return ran2(&randq_seed); });
}

void matrix_randn(Matrix* m, RandState* state) {
  fill(m, [state] { return gasdevs(state); });
}

void matrix_randnq(Matrix* m) {
  fill(m, [] { return gasdev(&randnq_seed); });
}
