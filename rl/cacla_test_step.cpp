#include "rl/cacla.h"
#include "rl/vector_helpers.h"

#include <string>

double cacla::test_step(const gsl_vector* location, const gsl_vector* action) {
  vector_owner arm = arm_normalised();
  if (!arm) return -1.0;
  vector_owner s = state_of(arm.get(), location, action);
  vector_owner a = actor->forward_vector(s.get());
  if (!a) {
    halt("the actor does not take the " + std::to_string(settings.state_size()) + "-value state");
    return -1.0;
  }
  gsl_vector_scale(a.get(), settings.action_scale);
  vector_owner step = step_of(a.get(), location, one_hot_index(action), false);
  vector_owner moved = apply_action(arm.get(), step.get());
  robot->joints_denormalise(moved.get());
  arm_move(moved.get(), one_hot_index(action));
  const double r = reward(location, one_hot_index(action));
  if (robot->link_lost()) halt("the simulator stopped answering");
  return r;
}
