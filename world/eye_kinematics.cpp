/*
 * Multiplies eight link transforms onto the base frame, from the torso up to the right eye.
 */
#include "world/eye_kinematics.h"

#include "world/dh_chain.h"

namespace {

const dh_link right_eye_links[8] = {
    {0.032, 0.0, pi / 2, 0.0},
    {0.0, -0.0055, pi / 2, -pi / 2},
    {0.00231, -0.1933, -pi / 2, -pi / 2},
    {0.033, 0.0, pi / 2, pi / 2},
    {0.0, 0.001, -pi / 2, -pi / 2},
    {-0.054, 0.0825, -pi / 2, pi / 2},
    {0.0, 0.034, -pi / 2, 0.0},
    {0.0, 0.0, pi / 2, -pi / 2},
};

}  // namespace

rigid right_eye_pose(const double* torso, const double* head) {
  // Half the vergence comes off the version: 10 and 20 give a pan of 0.
  const double pan = head[4] - head[5] / 2.0;
  // The torso enters in reverse of its board's order.
  const double joints[8] = {torso[2], torso[1], torso[0], head[0], head[1], head[2], head[3], pan};
  rigid t = root_to_world() * chain_base();
  for (int i = 0; i < 8; ++i) t = t * dh_transform(right_eye_links[i], radians(joints[i]));
  return t;
}
