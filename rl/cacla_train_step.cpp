#include "numerics/matrix_print.h"
#include "numerics/random_source.h"
#include "rl/cacla.h"
#include "rl/vector_helpers.h"

#include <cstdio>
#include <string>

namespace {

void log_vector(const gsl_vector* v, FILE* stream) {
  if (stream) fprint_vector(v, stream);
}

}  // namespace

double cacla::train_step(const gsl_vector* location, const gsl_vector* action) {
  using rules = cacla_settings;
  vector_owner arm = arm_normalised();
  if (!arm) return -1.0;
  vector_owner s = state_of(arm.get(), location, action);
  const int action_index = one_hot_index(action);
  const double r_t = reward(location, action_index);
  if (halted()) return -1.0;

  vector_owner value = critic->forward_vector(s.get());
  vector_owner a = actor->forward_vector(s.get());
  if (!value || !a) {
    halt("the networks do not take the " + std::to_string(settings.state_size()) + "-value state");
    return -1.0;
  }
  gsl_vector_scale(a.get(), settings.action_scale);
  vector_owner step = step_of(a.get(), location, action_index, true);

  vector_owner moved = apply_action(arm.get(), step.get());
  robot->joints_denormalise(moved.get());
  arm_move(moved.get(), action_index);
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
  // For gamma > 0 the reward is weighed against the next value so that the
  // target stays in the tanh critic's range; gamma 0 keeps r + 0 v2.
  const double gamma = settings.gamma;
  // Light contact that ends the episode is a final state: nothing follows it.
  note_touch_reached(location, action_index);
  const double y = touch_reached_ ? r_tn : gamma > 0.0 ? (1.0 - gamma) * r_tn + gamma * v2 : r_tn + gamma * v2;
  const double delta = y - v;
  vector_owner critic_target = make_vector(1);
  gsl_vector_set(critic_target.get(), 0, v + delta);
  critic->train_vector(s.get(), critic_target.get(), settings.critic_rate);

  const bool better =
      settings.actor_update == rules::actor_update_rule::critic_rise ? v < v2 : delta > 0.0;
  // What the actor is trained towards: the step commanded (after the clip),
  // or the joints' actual change, which the arm's limits can make smaller.
  if (settings.actor_target == rules::actor_target_rule::step_reached) {
    gsl_vector_memcpy(step.get(), arm2.get());
    gsl_vector_sub(step.get(), arm.get());
  }
  if (better) {
    gsl_vector_scale(step.get(), 1.0 / settings.action_scale);
    actor->train_vector(s.get(), step.get(), settings.actor_rate);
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
