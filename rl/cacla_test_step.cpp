/*
 * Takes one step without exploration or training: observe, ask the actor, scale, act; -1.0 when
 * state or action is lacking.
 */
#include "rl/cacla.h"

#include <string>

double cacla::test_step() {
  vector_owner s = task.observe();
  if (!s) return -1.0;
  vector_owner a = actor->forward_vector(s.get());
  if (!a) {
    halt("the actor does not take the " + std::to_string(settings.state_size()) + "-value state");
    return -1.0;
  }
  gsl_vector_scale(a.get(), settings.action_scale);
  return task.step({a.get()}).reward;
}
