#include "robot/joint_normalisation.h"

#include <algorithm>

namespace {

// Per joint of the right arm: the lowest angle and the range (degrees) that
// map onto -1 .. 1 for the learner.
constexpr double joint_low[7] = {-95, 0, -37, -6, -90, -90, -20};
constexpr double joint_range[7] = {185, 161, 137, 112, 180, 100, 60};

}  // namespace

void joints_normalise(gsl_vector* v) {
  const std::size_t n = std::min<std::size_t>(v->size, 7);
  for (std::size_t i = 0; i < n; ++i)
    gsl_vector_set(v, i, (gsl_vector_get(v, i) - joint_low[i]) * 2.0 / joint_range[i] - 1.0);
}

void joints_denormalise(gsl_vector* v) {
  const std::size_t n = std::min<std::size_t>(v->size, 7);
  for (std::size_t i = 0; i < n; ++i)
    gsl_vector_set(v, i, (gsl_vector_get(v, i) + 1.0) * joint_range[i] * 0.5 + joint_low[i]);
}
