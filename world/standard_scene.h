// The scene the experiments build: the table, the three table locations, the
// objects' sizes and the postures that prepare a scene.
#pragma once

#include "world/geometry.h"
#include "world/sim_world.h"

inline constexpr vec3 table_size = {1.2, 0.02, 0.92};
inline constexpr vec3 table_centre = {-0.1, 0.42, 0.73};
inline constexpr vec3 table_colour = {1.0, 1.0, 0.0};
inline constexpr vec3 box_size = {0.065, 0.095, 0.065};
inline constexpr double drop_height = 0.5;

// Head: neck pitch, roll, yaw, eyes tilt, version, vergence; torso: yaw,
// roll, pitch; the arm's home.
inline constexpr double scene_head[6] = {0, 0, 0, -30, 8, 0};
inline constexpr double scene_torso[3] = {0, 0, 20};
inline constexpr double arm_home[16] = {25, 10, -12, 106, 0, 0, 0};

// Table location 0, 1, 2 (left, middle, right) where objects are dropped.
vec3 drop_point(int location);

// Moves a part to a posture and runs the world until the motion is done (or
// the part stops moving); gives the seconds it took.
double move_and_wait(sim_world& world, body_part part, const double* target);
