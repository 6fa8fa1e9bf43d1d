// The stage every scene is built on, the same for the robot (which asks
// the simulator for it) and for the built-in world (which builds it): the
// table, a static box, the posture that looks at it, the right arm's home,
// and how objects are waited for until they rest.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>

// A box that does not move: size, centre (x, y, z; y is height) and colour.
struct static_box {
  double size[3];
  double centre[3];
  double colour[3];
};

// The table surface, yellow.
inline constexpr static_box table_box = {{1.2, 0.02, 0.92}, {-0.1, 0.42, 0.73}, {1, 1, 0}};

// The objects on it: the box as the scene makes it, the cylinder and the
// sphere as the simulator's models are (metres).
inline constexpr double object_box_size[3] = {0.065, 0.095, 0.065};
inline constexpr double object_cylinder_radius = 0.03, object_cylinder_height = 0.09;
inline constexpr double object_sphere_radius = 0.04;

// Neck pitch, roll, yaw, eyes tilt, version; torso yaw, roll, pitch; the
// right arm's first seven joints. Joints beyond these are set to 0.
inline constexpr double home_head[5] = {0, 0, 0, -30, 8};
inline constexpr double home_torso[3] = {0, 0, 20};
inline constexpr double home_arm[7] = {25, 10, -12, 106, 0, 0, 0};

// Seconds waited after homing the arm before the table is made.
inline constexpr double home_wait = 0.2;

// The values of a posture followed by zeros up to n joints.
template <std::size_t n, std::size_t m>
constexpr std::array<double, n> posture_padded(const double (&values)[m]) {
  static_assert(m <= n);
  std::array<double, n> all{};
  for (std::size_t i = 0; i < m; ++i) all[i] = values[i];
  return all;
}

// Waits until an object rests: reads its height, waits 200 ms, reads again,
// and repeats while the height changed by more than 0.0001 and give_up()
// is false. height() reads it, wait(seconds) lets time pass.
template <class Height, class Wait, class Give_up>
void settle_wait(Height height, Wait wait, Give_up give_up) {
  constexpr double poll = 0.2, still = 0.0001;
  double p = height();
  wait(poll);
  double q = height();
  while (std::fabs(q - p) > still && !give_up()) {
    wait(poll);
    p = q;
    q = height();
  }
}
