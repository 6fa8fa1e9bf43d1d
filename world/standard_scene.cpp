/*
 * Places the objects' drop points and carries out posture moves by stepping the world until the
 * joints arrive or stall.
 */
#include "world/standard_scene.h"

#include <cmath>

vec3 drop_point(int location) {
  // Locations 0, 1 and 2 give x = 0.04, -0.102 and -0.244; the middle one has z = 0.368 instead of
  // 0.338.
  return {0.04 + location * -0.142, drop_height, 0.338 + (location == 1 ? 0.03 : 0.0)};
}

double move_and_wait(sim_world& world, body_part part, const double* target) {
  joint_motion& m = world.joints(part);
  double full[max_joints] = {};
  for (int j = 0; j < m.count(); ++j) full[j] = target[j];
  m.position_move(full);
  const double start = world.now();
  // Stops when done, or when the joints barely move over 50 ms (blocked).
  while (!m.done()) {
    double before[max_joints];
    for (int j = 0; j < m.count(); ++j) before[j] = m.positions()[j];
    world.advance(0.05);
    double change = 0.0;
    for (int j = 0; j < m.count(); ++j) change += std::fabs(m.positions()[j] - before[j]);
    // The limit is on the mean change per joint, in degrees.
    if (change / m.count() < 0.001) break;
  }
  return world.now() - start;
}
