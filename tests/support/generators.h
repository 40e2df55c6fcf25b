// The generators' test helpers: the first deviates of streams seeded from 1, an owned state.
#ifndef ORVANE_SUPPORT_GENERATORS_H
#define ORVANE_SUPPORT_GENERATORS_H

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <vector>

#include "mmatrix.h"

// The first five uniform deviates of a stream seeded from 1, widened to double.
inline const std::vector<double> kUniformSeedOne = {0.28538089990615845, 0.2533581852912903,
                                                    0.09346853196620941, 0.608496904373169,
                                                    0.9034202694892883};
// The first four Gaussian deviates of a stream seeded from 1, widened to double.
inline const std::vector<double> kGaussSeedOne = {-0.9833775162696838, -0.8557007908821106,
                                                  0.21422132849693298, -0.8026745915412903};

// The first n of values.
inline std::vector<double> head(const std::vector<double>& values, std::size_t n) {
  return std::vector<double>(values.begin(), values.begin() + n);
}

// A generator state from randstate_init, freed as it asks.
struct FreeState {
  void operator()(RandState* s) const { std::free(s); }
};
using State = std::unique_ptr<RandState, FreeState>;

#endif
