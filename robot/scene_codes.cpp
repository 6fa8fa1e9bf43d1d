/*
 * Turns the doubles of location and layout vectors into integers, with a fixed fallback for values
 * that mark or fit nothing.
 */
#include "robot/scene_codes.h"

#include <cmath>

int location_index(const gsl_vector* location) {
  if (location == nullptr) return 0;
  for (int i = 2; i >= 1; --i)
    if (location->size > static_cast<std::size_t>(i) && gsl_vector_get(location, i) == 1.0) return i;
  return 0;
}

int scene_code(double value) {
  // Tested before the cast, because converting a double that int cannot hold is undefined
  // behaviour.
  if (!std::isfinite(value) || value <= -2147483648.0 || value >= 2147483648.0) return -1;
  return static_cast<int>(value);
}
