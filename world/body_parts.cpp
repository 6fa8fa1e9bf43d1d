#include "world/body_parts.h"

namespace {

// Shoulder pitch, roll, yaw, elbow, wrist prosup, pitch, yaw, then the hand.
constexpr joint_range arm_limits[16] = {{-95, 10}, {0, 160.8}, {-37, 80}, {15.5, 106}, {-90, 90}, {-90, 0},
                                        {-20, 40}, {0, 60},    {10, 90},  {0, 90},     {0, 180},  {0, 90},
                                        {0, 180},  {0, 90},    {0, 180},  {0, 270}};

const part_description parts[body_part_count] = {
    // Neck pitch, roll, yaw, eyes tilt, version, vergence.
    {"/icubSim/head", 6, {{-40, 30}, {-70, 60}, {-55, 55}, {-35, 15}, {-50, 52}, {0, 90}}},
    // Yaw, roll, pitch.
    {"/icubSim/torso", 3, {{-50, 50}, {-30, 30}, {-10, 70}}},
    // The left arm mirrors the right one's ranges.
    {"/icubSim/left_arm", 16, {}},
    {"/icubSim/right_arm", 16, {}},
};

part_description with_arm_limits(part_description d) {
  for (int j = 0; j < 16; ++j) d.limits[j] = arm_limits[j];
  return d;
}

const part_description left_arm = with_arm_limits(parts[2]);
const part_description right_arm = with_arm_limits(parts[3]);

}  // namespace

const part_description& describe(body_part part) {
  switch (part) {
    case body_part::left_arm: return left_arm;
    case body_part::right_arm: return right_arm;
    default: return parts[static_cast<int>(part)];
  }
}

bool part_by_remote(const std::string& remote, body_part& part) {
  for (int p = 0; p < body_part_count; ++p) {
    if (remote == describe(static_cast<body_part>(p)).remote) {
      part = static_cast<body_part>(p);
      return true;
    }
  }
  return false;
}
