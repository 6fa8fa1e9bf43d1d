// The robot's body parts as the world serves them: joint counts and limits.
#pragma once

#include <string>

enum class body_part { head = 0, torso = 1, left_arm = 2, right_arm = 3 };
constexpr int body_part_count = 4;
constexpr int max_joints = 16;

struct joint_range {
  double lo;  // degrees
  double hi;
};

struct part_description {
  const char* remote;  // the control board's port name
  int joints;
  joint_range limits[max_joints];
};

const part_description& describe(body_part part);

// The part whose control board has this port name; false for any other name.
bool part_by_remote(const std::string& remote, body_part& part);
