#include "world/arm_kinematics.h"

#include "world/dh_chain.h"

namespace {

const dh_link right_arm_links[arm_chain_links] = {
    {0.032, 0.0, pi / 2, 0.0},
    {0.0, -0.0055, pi / 2, -pi / 2},
    {-0.0233647, -0.1433, pi / 2, radians(-105.0)},
    {0.0, -0.10774, pi / 2, -pi / 2},
    {0.0, 0.0, -pi / 2, -pi / 2},
    {-0.015, -0.15228, -pi / 2, radians(-105.0)},
    {0.015, 0.0, pi / 2, 0.0},
    {0.0, -0.1373, pi / 2, -pi / 2},
    {0.0, 0.0, pi / 2, pi / 2},
    {0.0625, 0.016, 0.0, pi},
};

// The hand body's centre in the last frame, from the zero posture.
vec3 hand_point_in_palm_frame() {
  const double zero[7] = {};
  const arm_frames f = right_arm_frames(zero, zero);
  const vec3 palm = f.after[9].t, wrist = f.after[8].t;
  const vec3 body = {palm.x, wrist.y - 0.5 * std::fabs(palm.y - wrist.y), palm.z};
  return f.after[9].unrotate(body - palm);
}

}  // namespace

arm_frames right_arm_frames(const double* torso, const double* arm) {
  // The chain runs from the hip: torso joints in reverse of the board's order.
  double joints[arm_chain_links] = {torso[2], torso[1], torso[0]};
  for (int i = 0; i < 7; ++i) joints[3 + i] = arm[i];
  arm_frames frames;
  rigid t = root_to_world() * chain_base();
  for (int i = 0; i < arm_chain_links; ++i) {
    t = t * dh_transform(right_arm_links[i], radians(joints[i]));
    frames.after[i] = t;
  }
  return frames;
}

vec3 right_palm_centre(const double* torso, const double* arm) {
  return right_arm_frames(torso, arm).after[arm_chain_links - 1].t;
}

vec3 right_hand_point(const double* torso, const double* arm) {
  static const vec3 in_palm_frame = hand_point_in_palm_frame();
  return right_arm_frames(torso, arm).after[arm_chain_links - 1].apply(in_palm_frame);
}
