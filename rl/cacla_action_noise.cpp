/*
 * Both methods return a new vector as long as v and leave v unchanged; they take their draws even
 * at zero width or sigma, so later draws do not depend on whether noise was wanted.
 */
#include "numerics/random_source.h"
#include "rl/cacla.h"

#include <cmath>
#include <numbers>

vector_owner cacla::add_noise(random_source& random, const gsl_vector* v, double width) {
  vector_owner noisy(gsl_vector_alloc(v->size));
  for (std::size_t i = 0; i < v->size; ++i) {
    const int r = random.draw();
    // Maps r in 0 .. 32767 onto -width .. +width: at width 0.2, r = 0 gives -0.2 and r = 32767
    // gives +0.2.
    at(noisy.get(), i) = at(v, i) + (r * 2.0 * width / 32767.0 - width);
  }
  return noisy;
}

vector_owner cacla::add_gaussian_noise(random_source& random, const gsl_vector* v, double sigma) {
  vector_owner noisy(gsl_vector_alloc(v->size));
  for (std::size_t i = 0; i < v->size; i += 2) {
    // u1 in (0, 1] keeps the logarithm finite; u2 in [0, 1).
    const double u1 = (random.draw() + 1.0) / (random_max + 1.0);
    const double u2 = random.draw() / (random_max + 1.0);
    const double radius = sigma * std::sqrt(-2.0 * std::log(u1));
    const double angle = 2.0 * std::numbers::pi * u2;
    at(noisy.get(), i) = at(v, i) + radius * std::cos(angle);
    // An odd last component uses the cosine alone, though both draws are spent.
    if (i + 1 < v->size) at(noisy.get(), i + 1) = at(v, i + 1) + radius * std::sin(angle);
  }
  return noisy;
}
