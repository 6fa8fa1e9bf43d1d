#include "robot/scene_codes.h"
#include "robot/sim_robot.h"

bool sim_robot::object_in_scene(int shape) const { return shape >= 0 && shape <= 2 && shape_in_scene_[shape]; }

int sim_robot::target_shape(const gsl_vector* location) const {
  return scene_code(gsl_vector_get(scene_shapes.get(), location_index(location)));
}

point3 sim_robot::shape_position(int shape) {
  switch (shape) {
    case 0: return object_get("box", 1);
    case 1: return object_get("model", cyl_index);
    default: return object_get("model", ball_index);
  }
}

point3 sim_robot::shape_start(int shape) const {
  switch (shape) {
    case 0: return box_start;
    case 1: return cyl_start;
    default: return ball_start;
  }
}

int sim_robot::touch_get() {
  bottle message;
  if (!touch_port || !touch_port->read(message)) {
    no_reply("skin /icubSim/skin/right_hand");
    return 0;
  }
  if (message.size() == 0) return 0;
  const int value = message.get(0).as_int();
  return value < 1 ? value : 1;
}

point3 sim_robot::target_get(const gsl_vector* location) {
  const int index = location_index(location);
  const int shape = target_shape(location);
  // No object of that shape stands in the scene: give the place on the table
  // where it would stand instead of asking about an object that is not there.
  if (!object_in_scene(shape)) return location_point(index);
  return shape_position(shape);
}

bool sim_robot::object_moved(int shape) {
  if (!object_in_scene(shape)) return false;
  return distance(shape_position(shape), shape_start(shape)) > 0.01;
}

bool sim_robot::target_moved(const gsl_vector* location) { return object_moved(target_shape(location)); }

bool sim_robot::others_moved(const gsl_vector* location) {
  const int t = target_shape(location);
  for (int shape = 0; shape < 3; ++shape)
    if (shape != t && object_moved(shape)) return true;
  return false;
}

int sim_robot::nearest_get() {
  // Candidates in tie order: box, sphere, cylinder; absent ones are skipped.
  int best = -1;
  double d = 0.0;
  point3 h;
  bool hand_read = false;
  for (int shape : {0, 2, 1}) {
    if (!object_in_scene(shape)) continue;
    if (!hand_read) {
      h = hand_get();
      hand_read = true;
    }
    const double e = distance(shape_position(shape), h);
    if (best < 0 || e < d) {
      best = shape;
      d = e;
    }
  }
  return best;
}

bool sim_robot::nearest_is_target(const gsl_vector* location) {
  const int t = target_shape(location);
  if (!object_in_scene(t)) return false;
  return nearest_get() == t;
}
