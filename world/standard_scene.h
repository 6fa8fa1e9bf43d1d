// The scene the experiments build: the table, the three table locations, the
// objects' sizes and the postures that prepare a scene.
#pragma once

#include "stage/stage.h"
#include "world/geometry.h"
#include "world/sim_world.h"

#include <array>

inline constexpr vec3 table_size = {table_box.size[0], table_box.size[1], table_box.size[2]};
inline constexpr vec3 table_centre = {table_box.centre[0], table_box.centre[1], table_box.centre[2]};
inline constexpr vec3 table_colour = {table_box.colour[0], table_box.colour[1], table_box.colour[2]};
inline constexpr vec3 box_size = {object_box_size[0], object_box_size[1], object_box_size[2]};
inline constexpr double drop_height = 0.5;

// The stage's postures over every joint of the head (with vergence), the
// torso and the arm.
inline constexpr std::array<double, 6> scene_head = posture_padded<6>(home_head);
inline constexpr std::array<double, 3> scene_torso = posture_padded<3>(home_torso);
inline constexpr std::array<double, 16> arm_home = posture_padded<16>(home_arm);

// Table location 0, 1, 2 (left, middle, right) where objects are dropped.
vec3 drop_point(int location);

// Moves a part to a posture and runs the world until the motion is done (or
// the part stops moving); gives the seconds it took.
double move_and_wait(sim_world& world, body_part part, const double* target);
