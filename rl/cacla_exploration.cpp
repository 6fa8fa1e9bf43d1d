#include "numerics/random_source.h"
#include "rl/cacla.h"

arm_explorer cacla::exploration(random_source& random, const cacla_settings& settings, arm_action action) {
  using rules = cacla_settings;
  const int a = index_of(action);
  const double probability = settings.exploration_probability_of(a);
  const double width_scale = settings.exploration_width_scale_of(a);
  const bool replace = settings.exploration == rules::exploration_rule::replace;
  const double offset = settings.exploration_width_offset, sigma = settings.exploration_sigma;
  return [=, &random](gsl_vector* proposal, double d) {
    // Some steps explore (four in ten by default): one draw decides, compared
    // with (1 - p) 32767 as draws are whole numbers (19660.2 for p = 0.4).
    // "replace": the actor's proposal is replaced by uniform noise whose width
    // shrinks as the hand nears the target; "gaussian": normal noise is added
    // to the proposal. Either takes four more draws on every step.
    const bool exploring = random.draw() > (1.0 - probability) * random_max;
    if (replace) {
      double width = 0.0;
      if (exploring) {
        gsl_vector_set_zero(proposal);
        width = (d - offset) * width_scale;
      }
      return add_noise(random, proposal, width);
    }
    return add_gaussian_noise(random, proposal, exploring ? sigma : 0.0);
  };
}
