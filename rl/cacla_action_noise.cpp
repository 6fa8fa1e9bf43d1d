#include "numerics/random_source.h"
#include "rl/cacla.h"

vector_owner cacla::add_noise(const gsl_vector* v, double width) {
  vector_owner noisy(gsl_vector_alloc(v->size));
  for (std::size_t i = 0; i < v->size; ++i) {
    const int r = random_draw();
    at(noisy.get(), i) = at(v, i) + (r * 2.0 * width / 32767.0 - width);
  }
  return noisy;
}

vector_owner cacla::apply_action(const gsl_vector* joints, gsl_vector* step) {
  vector_owner moved(gsl_vector_alloc(joints->size));
  for (std::size_t i = 0; i < joints->size; ++i) {
    double x = at(joints, i) + at(step, i);
    if (x > 1.0) x = 1.0;
    if (x < -1.0) x = -1.0;
    at(moved.get(), i) = x;
    at(step, i) = x - at(joints, i);
  }
  return moved;
}
