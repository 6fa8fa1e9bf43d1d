// The scene on the table: the objects made in the world (a box, a cylinder
// and a sphere at three locations, in a layout of shapes and colours), where
// they started, and the checks of what an action did to them. It asks the
// world through the robot's body and moves no joint itself.
#pragma once

#include "numerics/gsl_owners.h"
#include "robot/point3.h"
#include "robot/robot_body.h"

#include <string>

class robot_scene {
 public:
  explicit robot_scene(robot_body& body);

  // Objects.
  void world_clear();
  void sbox_make(double sx, double sy, double sz, double x, double y, double z, double r, double g, double b);
  void box_make(double sx, double sy, double sz, double x, double y, double z, double r, double g, double b);
  void cyl_make(double x, double y, double z, double red, double green, double blue);
  void ball_make(double x, double y, double z, double red, double green, double blue);
  void table_make();
  point3 object_get(const std::string& kind, int n);
  void object_settle(const std::string& kind, int n);
  // Makes the layout's objects (a null vector keeps that part of the layout
  // in force), lets them settle and records where they start.
  void scene_make(const gsl_vector* shapes, const gsl_vector* colours);

  // The layout in force: shape and colour codes per location.
  const gsl_vector* shapes() const { return shapes_.get(); }
  const gsl_vector* colours() const { return colours_.get(); }
  // Model numbers the world gave the cylinder and the sphere (-1 before any),
  // and how many models were made since the world was last emptied.
  int cyl_index() const { return cyl_index_; }
  int ball_index() const { return ball_index_; }
  int model_count() const { return model_count_; }
  // Where the object of a shape code (0 box, 1 cylinder, 2 sphere) stood
  // when the scene was made.
  point3 shape_start(int shape) const;
  // The place on the table of a location (0, 1, 2).
  point3 location_point(int location) const;

  // Action outcome checks.
  point3 target_get(const gsl_vector* location);
  // As target_get, the target's recorded start.
  point3 target_start_get(const gsl_vector* location);
  // As target_get, raised to the middle of the target's top as it stands
  // upright: what a fingertip touching it from above reaches.
  point3 target_top_get(const gsl_vector* location);
  bool object_moved(int shape);
  bool target_moved(const gsl_vector* location);
  bool others_moved(const gsl_vector* location);
  int nearest_get();  // -1 when the scene holds none of the three objects
  bool nearest_is_target(const gsl_vector* location);

  // Whether the object of a shape code is part of the scene last built:
  // created since the last world_clear and its start position recorded by
  // scene_make.
  bool object_in_scene(int shape) const;

 private:
  // How far the top of an upright object of a shape code stands above its
  // centre.
  static double shape_half_height(int shape);
  robot_body& body_;
  double table_x0_ = 0.04;
  double table_y_ = 0.5;
  double table_z0_ = 0.338;
  double table_dx_ = -0.142;
  double middle_dz_ = 0.03;
  vector_owner shapes_;
  vector_owner colours_;
  point3 cyl_start_, ball_start_, box_start_;
  int ball_index_ = -1;
  int cyl_index_ = -1;
  int model_count_ = 0;
  // Per shape code: created since the last world_clear, and recorded by
  // scene_make (start position read) since then. Only recorded objects are
  // queried or compared by the outcome checks.
  bool shape_made_[3] = {false, false, false};
  bool shape_in_scene_[3] = {false, false, false};

  point3 shape_position(int shape);
  int target_shape(const gsl_vector* location) const;
};
