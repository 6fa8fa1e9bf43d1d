#include "numerics/random_source.h"
#include "rl/cacla.h"
#include "rl/vector_helpers.h"

vector_owner cacla::step_of(gsl_vector* proposal, const gsl_vector* location, int action_index, bool learning) {
  using rules = cacla_settings;
  touch_reached_ = false;
  // Light contact under touch: "holds" keeps a short step short, and in a
  // greedy step "ends-episode" and "stops-at-contact" make no move (the task
  // is done).
  const double least_step = settings.min_step_of(action_index);
  if (contact_rule_applies(location, action_index)) {
    if (!learning && contact_ends_episode()) gsl_vector_set_zero(proposal);
  } else if (least_step > 0.0) {
    stretch_step(proposal, least_step);
  }
  if (!learning) {
    vector_owner step = make_vector(proposal->size);
    gsl_vector_memcpy(step.get(), proposal);
    return step;
  }

  const point3 target = robot->target_get(location);
  const point3 hand = robot->hand_get();
  const double d = distance(target, hand);

  // Some steps explore (four in ten by default): one draw decides, compared
  // with (1 - p) 32767 as draws are whole numbers (19660.2 for p = 0.4).
  // "replace": the actor's proposal is replaced by uniform noise whose width
  // shrinks as the hand nears the target; "gaussian": normal noise is added
  // to the proposal. Either takes four more draws on every step.
  const bool exploring = random_draw() > (1.0 - settings.exploration_probability_of(action_index)) * random_max;
  if (settings.exploration == rules::exploration_rule::replace) {
    double width = 0.0;
    if (exploring) {
      gsl_vector_set_zero(proposal);
      width = (d - settings.exploration_width_offset) * settings.exploration_width_scale_of(action_index);
    }
    return add_noise(proposal, width);
  }
  return add_gaussian_noise(proposal, exploring ? settings.exploration_sigma : 0.0);
}

void cacla::note_touch_reached(const gsl_vector* location, int action_index) {
  touch_reached_ = contact_ends_episode() && contact_rule_applies(location, action_index);
}

bool cacla::contact_ends_episode() const {
  using rule = cacla_settings::touch_contact_rule;
  return settings.touch_contact == rule::ends_episode || settings.touch_contact == rule::stops_at_contact;
}

void cacla::arm_move(const gsl_vector* joints, int action_index) {
  if (action_index == 1 && settings.touch_contact == cacla_settings::touch_contact_rule::stops_at_contact)
    robot->arm_set_until_touch(joints, 3);
  else
    robot->arm_set(joints, 3);
}

bool cacla::touching_target(const gsl_vector* location) {
  return robot->touch_get() != 0 && robot->nearest_is_target(location) && !robot->target_moved(location);
}

bool cacla::contact_rule_applies(const gsl_vector* location, int action_index) {
  return settings.touch_contact != cacla_settings::touch_contact_rule::moves_on && action_index == 1 &&
         touching_target(location);
}
