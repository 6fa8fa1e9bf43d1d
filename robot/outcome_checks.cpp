#include "robot/scene_codes.h"
#include "robot/robot_scene.h"
#include "stage/stage.h"

bool robot_scene::object_in_scene(int shape) const { return shape >= 0 && shape <= 2 && shape_in_scene_[shape]; }

int robot_scene::target_shape(const gsl_vector* location) const {
  return scene_code(gsl_vector_get(shapes_.get(), location_index(location)));
}

point3 robot_scene::shape_position(int shape) {
  switch (shape) {
    case 0: return object_get("box", 1);
    case 1: return object_get("model", cyl_index_);
    default: return object_get("model", ball_index_);
  }
}

point3 robot_scene::shape_start(int shape) const {
  switch (shape) {
    case 0: return box_start_;
    case 1: return cyl_start_;
    default: return ball_start_;
  }
}

point3 robot_scene::target_get(const gsl_vector* location) {
  const int index = location_index(location);
  const int shape = target_shape(location);
  // No object of that shape stands in the scene: give the place on the table
  // where it would stand instead of asking about an object that is not there.
  if (!object_in_scene(shape)) return location_point(index);
  return shape_position(shape);
}

bool robot_scene::object_moved(int shape) {
  if (!object_in_scene(shape)) return false;
  return distance(shape_position(shape), shape_start(shape)) > 0.01;
}

bool robot_scene::target_moved(const gsl_vector* location) { return object_moved(target_shape(location)); }

bool robot_scene::others_moved(const gsl_vector* location) {
  const int t = target_shape(location);
  for (int shape = 0; shape < 3; ++shape)
    if (shape != t && object_moved(shape)) return true;
  return false;
}

int robot_scene::nearest_get() {
  // Candidates in tie order: box, sphere, cylinder; absent ones are skipped.
  int best = -1;
  double d = 0.0;
  point3 h;
  bool hand_read = false;
  for (int shape : {0, 2, 1}) {
    if (!object_in_scene(shape)) continue;
    if (!hand_read) {
      h = body_.hand_get();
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

bool robot_scene::nearest_is_target(const gsl_vector* location) {
  const int t = target_shape(location);
  if (!object_in_scene(t)) return false;
  return nearest_get() == t;
}

point3 robot_scene::target_start_get(const gsl_vector* location) {
  const int index = location_index(location);
  const int shape = target_shape(location);
  // Before any scene was built (or when no object of that shape stands
  // there) no start was recorded: give the place on the table where the
  // object would stand, as target_get does for the current position.
  if (!object_in_scene(shape)) return location_point(index);
  return shape_start(shape);
}

double robot_scene::shape_half_height(int shape) {
  switch (shape) {
    case 0: return object_box_size[1] / 2;
    case 1: return object_cylinder_height / 2;
    default: return object_sphere_radius;
  }
}

point3 robot_scene::target_top_get(const gsl_vector* location) {
  point3 p = target_get(location);
  const int shape = target_shape(location);
  if (object_in_scene(shape)) p.y += shape_half_height(shape);
  return p;
}
