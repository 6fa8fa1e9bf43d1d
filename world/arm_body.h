// The right arm's solid shape: upper arm, forearm, palm and fingers as boxes
// placed by the arm's kinematics.
#pragma once

#include "world/arm_kinematics.h"

enum arm_segment { upper_arm = 0, forearm = 1, palm = 2, fingers = 3, arm_segment_count = 4 };

struct arm_box {
  rigid pose;  // centre and axes
  vec3 size;   // full edge lengths along the pose's axes
};

struct arm_body {
  arm_box box[arm_segment_count];
};

// The hand's dimensions: the palm around the palm centre, the fingers
// reaching beyond it along the hand's axis (wrist through palm centre).
constexpr double palm_thickness = 0.022;
constexpr double palm_width = 0.069;
constexpr double palm_length = 0.065;
constexpr double finger_length = 0.07;
constexpr double finger_width = 0.06;
constexpr double finger_thickness = 0.02;

arm_body right_arm_body(const arm_frames& frames);
