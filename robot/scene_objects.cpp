#include "robot/scene_codes.h"
#include "numerics/failure_line.h"
#include "robot/sim_robot.h"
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

void sim_robot::world_clear() {
  if (world_port) world_port->send(world_command({"world", "del", "all"}));
  model_count = 0;
  // The world is empty now; the model indices keep their values.
  for (int s = 0; s < 3; ++s) shape_made_[s] = shape_in_scene_[s] = false;
}

void sim_robot::sbox_make(double sx, double sy, double sz, double x, double y, double z, double r, double g,
                          double b) {
  bottle c = world_command({"world", "mk", "sbox"});
  for (double v : {sx, sy, sz, x, y, z, r, g, b}) c.add_double(v);
  if (world_port) world_port->send(c);
}

void sim_robot::box_make(double sx, double sy, double sz, double x, double y, double z, double r, double g,
                         double b) {
  bottle c = world_command({"world", "mk", "box"});
  for (double v : {sx, sy, sz, x, y, z, r, g, b}) c.add_double(v);
  if (world_port) world_port->send(c);
  shape_made_[0] = true;
}

namespace {

bottle model_command(const char* model, double x, double y, double z, double red, double green, double blue) {
  bottle c = world_command({"world", "mk", "model", model});
  if (red == 1) c.add_string("red.bmp");
  if (green == 1) c.add_string("green.bmp");
  if (blue == 1) c.add_string("blue.bmp");
  c.add_double(x).add_double(y).add_double(z);
  return c;
}

}  // namespace

void sim_robot::cyl_make(double x, double y, double z, double red, double green, double blue) {
  if (world_port) world_port->send(model_command("cyl.x", x, y, z, red, green, blue));
  model_count += 1;
  cyl_index = model_count;
  shape_made_[1] = true;
}

void sim_robot::ball_make(double x, double y, double z, double red, double green, double blue) {
  if (world_port) world_port->send(model_command("ball.x", x, y, z, red, green, blue));
  model_count += 1;
  ball_index = model_count;
  shape_made_[2] = true;
}

void sim_robot::table_make() {
  const static_box& t = table_box;
  sbox_make(t.size[0], t.size[1], t.size[2], t.centre[0], t.centre[1], t.centre[2], t.colour[0], t.colour[1],
            t.colour[2]);
}

point3 sim_robot::position_query(const bottle& question) {
  bottle reply;
  if (!world_rpc || !world_rpc->query(question, reply)) {
    no_reply(question.to_string());
    return {};
  }
  // Only the last three values count: x, y, z.
  const std::size_t n = reply.size();
  point3 p;
  if (n >= 1) p.z = reply.get(n - 1).as_double();
  if (n >= 2) p.y = reply.get(n - 2).as_double();
  if (n >= 3) p.x = reply.get(n - 3).as_double();
  return p;
}

point3 sim_robot::object_get(const std::string& kind, int n) {
  bottle q;
  q.add_string("world").add_string("get").add_string(kind);
  if (n != 0) q.add_int(n);
  return position_query(q);
}

point3 sim_robot::hand_get() {
  return position_query(world_command({"world", "get", "rhand"}));
}

void sim_robot::object_settle(const std::string& kind, int n) {
  // An unset model number (-1) names no object: nothing to wait for.
  if (n < 1 && kind != "rhand") return;
  settle_wait([&] { return object_get(kind, n).y; }, [&](double seconds) { clock().delay(seconds); },
              [&] { return link_lost(); });
}

point3 sim_robot::location_point(int location) const {
  point3 p;
  p.x = table_x0 + location * table_dx;
  p.y = table_y;
  p.z = table_z0 + (location == 1 ? middle_dz : 0.0);
  return p;
}

void sim_robot::scene_make(const gsl_vector* shapes, const gsl_vector* colours) {
  // A layout of the wrong length is refused rather than copied partly.
  if (shapes != nullptr) {
    if (shapes->size == 3)
      gsl_vector_memcpy(scene_shapes.get(), shapes);
    else
      failure_line("ERROR: a layout needs 3 shape codes, not %zu (scene_make)\n", shapes->size);
  }
  if (colours != nullptr) {
    if (colours->size == 3)
      gsl_vector_memcpy(scene_colours.get(), colours);
    else
      failure_line("ERROR: a layout needs 3 colour codes, not %zu (scene_make)\n", colours->size);
  }
  for (int i = 0; i < 3; ++i) {
    const point3 at = location_point(i);
    const int colour = scene_code(gsl_vector_get(scene_colours.get(), i));
    const double red = colour == 0 ? 1 : 0, green = colour == 1 ? 1 : 0, blue = colour == 2 ? 1 : 0;
    switch (scene_code(gsl_vector_get(scene_shapes.get(), i))) {
      case 0: box_make(0.065, 0.095, 0.065, at.x, at.y, at.z, red, green, blue); break;
      case 1: cyl_make(at.x, at.y, at.z, red, green, blue); break;
      case 2: ball_make(at.x, at.y, at.z, red, green, blue); break;
      default: break;
    }
  }
  // The sphere settles last; without one, wait for whatever else was made.
  if (shape_made_[2])
    object_settle("model", ball_index);
  else if (shape_made_[1])
    object_settle("model", cyl_index);
  else if (shape_made_[0])
    object_settle("box", 1);

  if (shape_made_[2]) ball_start = object_get("model", ball_index);
  if (shape_made_[0]) box_start = object_get("box", 1);
  if (shape_made_[1]) cyl_start = object_get("model", cyl_index);
  for (int s = 0; s < 3; ++s) shape_in_scene_[s] = shape_made_[s];
}

void sim_robot::scene_reset() {
  world_clear();
  arm_home(3);
  clock().delay(home_wait);
  table_make();
  posture_set();
}
