#include "world/arm_kinematics.h"

#include "world/dh_chain.h"

#include <cstring>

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

// What does not change between evaluations: the twists' cosines and sines
// and the chain's base in the world.
struct arm_chain_constants {
  double cos_alpha[arm_chain_links];
  double sin_alpha[arm_chain_links];
  rigid base;
};

const arm_chain_constants& chain_constants() {
  static const arm_chain_constants c = [] {
    arm_chain_constants k;
    for (int i = 0; i < arm_chain_links; ++i) {
      k.cos_alpha[i] = std::cos(right_arm_links[i].alpha);
      k.sin_alpha[i] = std::sin(right_arm_links[i].alpha);
    }
    k.base = root_to_world() * chain_base();
    return k;
  }();
  return c;
}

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
  const arm_chain_constants& c = chain_constants();
  // Most joints keep their angle from one evaluation to the next (the torso
  // and the wrist nearly always): each link's transform is kept for its
  // last angle, and the frames up to the first link that moved as well.
  // The same products of the same numbers, so the same bits.
  thread_local double known_joints[arm_chain_links];
  thread_local rigid known_links[arm_chain_links];
  thread_local arm_frames known_frames;
  thread_local bool known = false;
  int first_moved = 0;
  if (known) {
    while (first_moved < arm_chain_links &&
           std::memcmp(&known_joints[first_moved], &joints[first_moved], sizeof(double)) == 0)
      ++first_moved;
  }
  for (int i = first_moved; i < arm_chain_links; ++i) {
    if (known && std::memcmp(&known_joints[i], &joints[i], sizeof(double)) == 0) continue;
    known_links[i] = dh_transform(right_arm_links[i], c.cos_alpha[i], c.sin_alpha[i], radians(joints[i]));
    known_joints[i] = joints[i];
  }
  rigid t = first_moved == 0 ? c.base : known_frames.after[first_moved - 1];
  for (int i = first_moved; i < arm_chain_links; ++i) {
    t = t * known_links[i];
    known_frames.after[i] = t;
  }
  known = true;
  return known_frames;
}

vec3 right_palm_centre(const double* torso, const double* arm) {
  return right_arm_frames(torso, arm).after[arm_chain_links - 1].t;
}

vec3 right_hand_point(const double* torso, const double* arm) {
  return right_hand_point(right_arm_frames(torso, arm));
}

vec3 right_hand_point(const arm_frames& frames) {
  static const vec3 in_palm_frame = hand_point_in_palm_frame();
  return frames.after[arm_chain_links - 1].apply(in_palm_frame);
}
