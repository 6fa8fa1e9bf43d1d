/*
 * Rebuilds the table scene from nothing and spends each wait by stepping the world, so the seconds
 * it returns are simulated time, not real time.
 */
#include "world/scene_settle.h"

#include "world/standard_scene.h"

#include <cmath>

double settle_object(sim_world& world, object_kind kind, int n) {
  const double start = world.now();
  settle_wait(
      [&] {
        vec3 p;
        world.position(kind, n, p);
        return p.y;
      },
      [&](double seconds) { world.advance(seconds); }, [] { return false; });
  return world.now() - start;
}

double build_default_scene(sim_world& world) {
  world.delete_all();
  move_and_wait(world, body_part::right_arm, arm_home.data());
  world.advance(home_wait);
  // The arm is already home by now, as a fixed box can cut its motion short.
  world.make_box(table_size, table_centre, table_colour, true);
  move_and_wait(world, body_part::head, scene_head.data());
  move_and_wait(world, body_part::torso, scene_torso.data());
  world.make_model(solid_shape::cylinder, drop_point(0), {0, 0, 1});
  world.make_model(solid_shape::sphere, drop_point(1), {0, 1, 0});
  world.make_box(box_size, drop_point(2), {1, 0, 0}, false);
  // Numbers run per kind: the cylinder is model 1, the sphere model 2, and the box is not counted.
  return settle_object(world, object_kind::model, 2);
}
