/*
 * Advances a 32-bit state whose unsigned wrap-around supplies the modulus.
 */
#include "numerics/random_source.h"

void random_source::seed(std::uint32_t seed) {
  state_ = seed;
  seed_given_ = seed;
}

int random_source::draw() {
  // From state 1 the new state is 2745024, and the draw is 41.
  state_ = state_ * 214013u + 2531011u;
  return static_cast<int>((state_ >> 16) & 32767u);
}
