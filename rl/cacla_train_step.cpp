#include "numerics/matrix_print.h"
#include "rl/cacla.h"

#include <cstdio>
#include <string>

namespace {

void log_vector(const gsl_vector* v, FILE* stream) {
  if (stream) fprint_vector(v, stream);
}

}  // namespace

double cacla::train_step() {
  using rules = cacla_settings;
  // The world is asked what it always was, in the same order: the state,
  // the reward before the step (for the log line), the step, the state
  // after it.
  vector_owner s = task.observe();
  if (!s) return -1.0;
  const double r_t = task.reward();
  if (halted()) return -1.0;

  vector_owner value = critic->forward_vector(s.get());
  vector_owner a = actor->forward_vector(s.get());
  if (!value || !a) {
    halt("the networks do not take the " + std::to_string(settings.state_size()) + "-value state");
    return -1.0;
  }
  gsl_vector_scale(a.get(), settings.action_scale);
  arm_step_result out = task.step({a.get(), exploration(random, settings, task.command().action), true});
  if (out.halted) return -1.0;
  const double r_tn = out.reward;
  vector_owner value2 = critic->forward_vector(out.observation.get());
  if (!value2) {
    halt("the critic does not take the " + std::to_string(settings.state_size()) + "-value state");
    return -1.0;
  }

  const double v = gsl_vector_get(value.get(), 0);
  const double v2 = gsl_vector_get(value2.get(), 0);
  // For gamma > 0 the reward is weighed against the next value so that the
  // target stays in the tanh critic's range; gamma 0 keeps r + 0 v2.
  const double gamma = settings.gamma;
  // Light contact that ends the episode is a final state: nothing follows it.
  const double y = out.terminated ? r_tn : gamma > 0.0 ? (1.0 - gamma) * r_tn + gamma * v2 : r_tn + gamma * v2;
  const double delta = y - v;
  vector_owner critic_target = make_vector(1);
  gsl_vector_set(critic_target.get(), 0, v + delta);
  critic->train_vector(s.get(), critic_target.get(), settings.critic_rate);

  const bool better =
      settings.actor_update == rules::actor_update_rule::critic_rise ? v < v2 : delta > 0.0;
  // What the actor is trained towards: the step commanded (after the clip),
  // or the joints' actual change, which the arm's limits can make smaller.
  // The observations begin with the joints.
  gsl_vector* step = out.step.get();
  if (settings.actor_target == rules::actor_target_rule::step_reached)
    for (std::size_t j = 0; j < step->size; ++j)
      gsl_vector_set(step, j, gsl_vector_get(out.observation.get(), j) - gsl_vector_get(s.get(), j));
  if (better) {
    gsl_vector_scale(step, 1.0 / settings.action_scale);
    actor->train_vector(s.get(), step, settings.actor_rate);
    std::printf("L| ");
  } else {
    std::printf("_| ");
  }

  log_vector(s.get(), critic_input_log);
  log_vector(critic_target.get(), critic_desired_log);
  log_vector(s.get(), actor_input_log);
  log_vector(step, actor_desired_log);

  std::printf("C_error: %+f | C_reward: %+f  | r_t: %+f | r_tn: %+f\n", 0.5 * delta * delta, v, r_t, r_tn);
  return r_tn;
}
