/*
 * Reads three torso joints, then seven arm joints, and puts both through the arm's kinematic model
 * to get the fingertip's position; the first failed reading ends it with nothing.
 */
#include "task/index_fingertip.h"

#include "world/arm_body.h"
#include "world/arm_kinematics.h"

std::optional<point3> index_fingertip_get(sim_robot& robot) {
  vector_owner torso = robot.body().arm_get(1, 3);
  if (!torso) return std::nullopt;
  vector_owner arm = robot.body().arm_get(3, 7);
  if (!arm) return std::nullopt;
  double t[3], a[7];
  for (std::size_t i = 0; i < 3; ++i) t[i] = gsl_vector_get(torso.get(), i);
  for (std::size_t i = 0; i < 7; ++i) a[i] = gsl_vector_get(arm.get(), i);
  const arm_body body = right_arm_body(right_arm_frames(t, a));
  const vec3 tip = body.fingertip[0].pose.t;
  return point3{tip.x, tip.y, tip.z};
}
