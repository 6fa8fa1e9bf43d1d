/*
 * Builds the table's scene by sending the world text commands through the robot's body, and keeps
 * enough bookkeeping to ask for the objects again later. The world is addressed by kind and
 * number, so the model count here must advance in step with the models sent, and clearing the
 * world restarts it. Making a scene chooses an object per location, waits for the objects to rest,
 * and only then records their starts for the outcome checks.
 */
#include "robot/scene_codes.h"
#include "numerics/failure_line.h"
#include "robot/robot_scene.h"
#include "stage/stage.h"

#include <cmath>
#include <cstdio>

namespace {

bottle world_command(std::initializer_list<const char*> words) {
  bottle b;
  for (const char* w : words) b.add_string(w);
  return b;
}

}  // namespace

// Sends nothing to the world; it only sets the default layout: blue cylinder at location 0, green
// sphere at 1, red box at 2.
robot_scene::robot_scene(robot_body& body) : body_(body) {
  shapes_ = make_vector(3);
  colours_ = make_vector(3);
  const double shapes[3] = {1, 2, 0}, colours[3] = {2, 1, 0};
  for (std::size_t i = 0; i < 3; ++i) {
    gsl_vector_set(shapes_.get(), i, shapes[i]);
    gsl_vector_set(colours_.get(), i, colours[i]);
  }
}

void robot_scene::world_clear() {
  body_.world_send(world_command({"world", "del", "all"}));
  model_count_ = 0;
  // The world is empty now; the model indices keep their values.
  for (int s = 0; s < 3; ++s) shape_made_[s] = shape_in_scene_[s] = false;
}

// Leaves the shape flags alone, so a static box such as the table never counts as a scene object.
void robot_scene::sbox_make(double sx, double sy, double sz, double x, double y, double z, double r, double g,
                          double b) {
  bottle c = world_command({"world", "mk", "sbox"});
  for (double v : {sx, sy, sz, x, y, z, r, g, b}) c.add_double(v);
  body_.world_send(c);
}

void robot_scene::box_make(double sx, double sy, double sz, double x, double y, double z, double r, double g,
                         double b) {
  bottle c = world_command({"world", "mk", "box"});
  for (double v : {sx, sy, sz, x, y, z, r, g, b}) c.add_double(v);
  body_.world_send(c);
  shape_made_[0] = true;
}

namespace {

bottle model_command(const char* model, double x, double y, double z, double red, double green, double blue) {
  bottle c = world_command({"world", "mk", "model", model});
  // A colour other than exactly 1 adds no bitmap; any bitmap name must precede the coordinates.
  if (red == 1) c.add_string("red.bmp");
  if (green == 1) c.add_string("green.bmp");
  if (blue == 1) c.add_string("blue.bmp");
  c.add_double(x).add_double(y).add_double(z);
  return c;
}

}  // namespace

void robot_scene::cyl_make(double x, double y, double z, double red, double green, double blue) {
  body_.world_send(model_command("cyl.x", x, y, z, red, green, blue));
  model_count_ += 1;
  // Models are numbered from 1 in order of making, cylinders and spheres together; boxes are
  // queried under their own kind and do not advance the count. The default layout gives cylinder 1
  // and sphere 2.
  cyl_index_ = model_count_;
  shape_made_[1] = true;
}

void robot_scene::ball_make(double x, double y, double z, double red, double green, double blue) {
  body_.world_send(model_command("ball.x", x, y, z, red, green, blue));
  model_count_ += 1;
  ball_index_ = model_count_;
  shape_made_[2] = true;
}

void robot_scene::table_make() {
  const static_box& t = table_box;
  sbox_make(t.size[0], t.size[1], t.size[2], t.centre[0], t.centre[1], t.centre[2], t.colour[0], t.colour[1],
            t.colour[2]);
}

point3 robot_scene::object_get(const std::string& kind, int n) {
  bottle q;
  q.add_string("world").add_string("get").add_string(kind);
  // Zero means the kind alone names the object, so no number is sent.
  if (n != 0) q.add_int(n);
  return body_.world_position(q);
}

void robot_scene::object_settle(const std::string& kind, int n) {
  // An unset model number (-1) names no object: nothing to wait for.
  if (n < 1 && kind != "rhand") return;
  settle_wait([&] { return object_get(kind, n).y; }, [&](double seconds) { body_.clock().delay(seconds); },
              [&] { return body_.link_lost(); });
}

point3 robot_scene::location_point(int location) const {
  point3 p;
  // Location 1 gives x = 0.04 - 0.142 = -0.102 and z = 0.338 + 0.03 = 0.368.
  p.x = table_x0_ + location * table_dx_;
  p.y = table_y_;
  p.z = table_z0_ + (location == 1 ? middle_dz_ : 0.0);
  return p;
}

// Does not empty the world: flags and model numbers from earlier objects carry over, so call
// world_clear first for a fresh scene. A refused vector leaves its old half in force, and the
// scene is still built.
void robot_scene::scene_make(const gsl_vector* shapes, const gsl_vector* colours) {
  // A layout of the wrong length is refused rather than copied partly.
  if (shapes != nullptr) {
    // gsl_vector_memcpy calls the GSL error handler on unequal lengths, which by default aborts
    // the program.
    if (shapes->size == 3)
      gsl_vector_memcpy(shapes_.get(), shapes);
    else
      failure_line("ERROR: a layout needs 3 shape codes, not %zu (scene_make)\n", shapes->size);
  }
  if (colours != nullptr) {
    if (colours->size == 3)
      gsl_vector_memcpy(colours_.get(), colours);
    else
      failure_line("ERROR: a layout needs 3 colour codes, not %zu (scene_make)\n", colours->size);
  }
  for (int i = 0; i < 3; ++i) {
    const point3 at = location_point(i);
    const int colour = scene_code(gsl_vector_get(colours_.get(), i));
    const double red = colour == 0 ? 1 : 0, green = colour == 1 ? 1 : 0, blue = colour == 2 ? 1 : 0;
    // A code outside 0 to 2 leaves the location empty.
    switch (scene_code(gsl_vector_get(shapes_.get(), i))) {
      case 0: box_make(object_box_size[0], object_box_size[1], object_box_size[2], at.x, at.y, at.z, red, green, blue); break;
      case 1: cyl_make(at.x, at.y, at.z, red, green, blue); break;
      case 2: ball_make(at.x, at.y, at.z, red, green, blue); break;
      default: break;
    }
  }
  // The sphere settles last; without one, wait for whatever else was made.
  if (shape_made_[2])
    object_settle("model", ball_index_);
  else if (shape_made_[1])
    object_settle("model", cyl_index_);
  else if (shape_made_[0])
    object_settle("box", 1);

  if (shape_made_[2]) ball_start_ = object_get("model", ball_index_);
  if (shape_made_[0]) box_start_ = object_get("box", 1);
  if (shape_made_[1]) cyl_start_ = object_get("model", cyl_index_);
  for (int s = 0; s < 3; ++s) shape_in_scene_[s] = shape_made_[s];
}
