// Denavit-Hartenberg links (standard convention) and the robot's root frame
// placed in the world.
#pragma once

#include "world/geometry.h"

struct dh_link {
  double a;
  double d;
  double alpha;   // radians
  double offset;  // radians, added to the joint angle
};

// RotZ(theta) TransZ(d) TransX(a) RotX(alpha) with theta = joint + offset.
rigid dh_transform(const dh_link& link, double joint_radians);
// The same with cos(alpha) and sin(alpha) given, for chains evaluated at
// every world step (their links' twists never change).
rigid dh_transform(const dh_link& link, double cos_alpha, double sin_alpha, double joint_radians);

// The chains' base matrix in the root frame.
rigid chain_base();

// The root frame (x backward, y to the robot's right, z up) in the world
// (y up, robot facing +z, +x the robot's left).
rigid root_to_world();
