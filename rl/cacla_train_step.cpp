#include "numerics/matrix_print.h"
#include "numerics/random_source.h"
#include "rl/cacla.h"
#include "rl/vector_helpers.h"

#include <cstdio>

namespace {

void log_vector(const gsl_vector* v, FILE* stream) {
  if (stream) fprint_vector(v, stream);
}

}  // namespace

double cacla::train_step(const gsl_vector* location, const gsl_vector* action) {
  vector_owner arm = arm_normalised();
  if (!arm) return -1.0;
  vector_owner s = state_of(arm.get(), location, action);
  const int action_index = one_hot_index(action);
  const double r_t = reward(location, action_index);
  if (halted()) return -1.0;

  vector_owner value = critic->forward_vector(s.get());
  vector_owner a = actor->forward_vector(s.get());
  if (!value || !a) {
    halt("the networks do not take the 12-value state");
    return -1.0;
  }
  gsl_vector_scale(a.get(), action_scale);

  const point3 target = robot->target_get(location);
  const point3 hand = robot->hand_get();
  const double d = distance(target, hand);

  // About four steps in ten explore: the actor's proposal is replaced by
  // uniform noise whose width shrinks as the hand nears the target.
  double width = 0.0;
  if (random_draw() > 19660.2) {
    gsl_vector_set_zero(a.get());
    width = d - 0.1;
  }
  vector_owner step = add_noise(a.get(), width);

  vector_owner moved = apply_action(arm.get(), step.get());
  robot->joints_denormalise(moved.get());
  robot->arm_set(moved.get(), 3);
  const double r_tn = reward(location, action_index);

  vector_owner arm2 = arm_normalised();
  if (!arm2) return -1.0;
  vector_owner s2 = state_of(arm2.get(), location, action);
  vector_owner value2 = critic->forward_vector(s2.get());
  // A lost link gave made-up readings in this step: learn nothing from it.
  if (robot->link_lost()) halt("the simulator stopped answering");
  if (halted()) return -1.0;

  const double v = gsl_vector_get(value.get(), 0);
  const double v2 = gsl_vector_get(value2.get(), 0);
  const double y = r_tn + gamma * v2;
  const double delta = y - v;
  vector_owner critic_target = make_vector(1);
  gsl_vector_set(critic_target.get(), 0, v + delta);
  critic->train_vector(s.get(), critic_target.get(), 0.01);

  if (v < v2) {
    gsl_vector_scale(step.get(), 1.0 / action_scale);
    actor->train_vector(s.get(), step.get(), 0.0005);
    std::printf("L| ");
  } else {
    std::printf("_| ");
  }

  log_vector(s.get(), critic_input_log);
  log_vector(critic_target.get(), critic_desired_log);
  log_vector(s.get(), actor_input_log);
  log_vector(step.get(), actor_desired_log);

  std::printf("C_error: %+f | C_reward: %+f  | r_t: %+f | r_tn: %+f\n", 0.5 * delta * delta, v, r_t, r_tn);
  return r_tn;
}
