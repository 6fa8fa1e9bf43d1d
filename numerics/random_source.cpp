#include "numerics/random_source.h"

namespace {
std::uint32_t random_state = 1;  // the C library's state before any seeding
std::optional<std::uint32_t> seed_given;
}

void random_seed(std::uint32_t seed) {
  random_state = seed;
  seed_given = seed;
}

std::optional<std::uint32_t> random_seed_given() { return seed_given; }

int random_draw() {
  random_state = random_state * 214013u + 2531011u;
  return static_cast<int>((random_state >> 16) & 32767u);
}
