// Forward kinematics of the right arm, from the torso through the shoulder,
// elbow and wrist to the palm.
#pragma once

#include "world/geometry.h"

constexpr int arm_chain_links = 10;

// The world frames after each link of the chain: 0 to 2 torso, 3 to 9 arm
// joints 0 to 6. Frame 9 is the palm centre, frame 7 the wrist.
struct arm_frames {
  rigid after[arm_chain_links];
};

// torso: the torso board's three joints (yaw, roll, pitch) in degrees;
// arm: the arm board's first seven joints in degrees.
arm_frames right_arm_frames(const double* torso, const double* arm);

// The palm centre in the world: the origin of the chain's last frame.
vec3 right_palm_centre(const double* torso, const double* arm);

// The point the simulator reports as the right hand ("world get rhand"):
// the centre of its hand body. That body is placed with all joints at zero
// (arm hanging) under the palm frame's origin, halfway up between the
// palm's and the wrist's heights, and from then on moves rigidly with the
// last frame; so it is a fixed point of that frame, about 3 cm from the
// palm centre toward the wrist.
vec3 right_hand_point(const double* torso, const double* arm);
// The same point from the chain's frames already worked out.
vec3 right_hand_point(const arm_frames& frames);
