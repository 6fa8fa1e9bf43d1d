#include "task/arm_task.h"

#include "numerics/vector_helpers.h"

#include <gsl/gsl_blas.h>

void stretch_step(gsl_vector* step, double min_length) {
  const double length = gsl_blas_dnrm2(step);
  if (length > 0.0 && length < min_length) gsl_vector_scale(step, min_length / length);
}

vector_owner apply_action(const gsl_vector* joints, gsl_vector* step) {
  vector_owner moved(gsl_vector_alloc(joints->size));
  for (std::size_t i = 0; i < joints->size; ++i) {
    double x = at(joints, i) + at(step, i);
    if (x > 1.0) x = 1.0;
    if (x < -1.0) x = -1.0;
    at(moved.get(), i) = x;
    // A joint at 0.95 with a step of 0.1 stops at 1.0, and its step becomes 0.05.
    at(step, i) = x - at(joints, i);
  }
  return moved;
}

bool arm_task::touching_target() {
  return robot_.body().touch_get() != 0 && robot_.scene().nearest_is_target(location_.get()) && !robot_.scene().target_moved(location_.get());
}

bool arm_task::contact_rule_applies() {
  return rules_.touch_contact != touch_contact_rule::moves_on && record_.command.action == arm_action::touch &&
         touching_target();
}

bool arm_task::contact_ends_now() { return rules_.contact_ends_episode() && contact_rule_applies(); }

vector_owner arm_task::arm_command_of(const gsl_vector* joints) const {
  if (!rules_.wrist_turned(record_.command.action)) return copy_of(joints);
  vector_owner command = make_vector(7);
  for (std::size_t j = 0; j < 4; ++j) at(command.get(), j) = at(joints, j);
  for (std::size_t j = 0; j < 3; ++j) at(command.get(), 4 + j) = rules_.touch_wrist[j];
  return command;
}

void arm_task::move_to(const gsl_vector* joints) {
  // Without a turned wrist the four joints are the command as they are.
  vector_owner turned;
  if (rules_.wrist_turned(record_.command.action)) turned = arm_command_of(joints);
  const gsl_vector* command = turned ? turned.get() : joints;
  if (record_.command.action == arm_action::touch && rules_.touch_contact == touch_contact_rule::stops_at_contact)
    robot_.body().arm_set_until_touch(command, 3);
  else
    robot_.body().arm_set(command, 3);
}
