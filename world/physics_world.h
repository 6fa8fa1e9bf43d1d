// The rigid-body world under the scene: static boxes, falling objects and
// the arm's kinematic boxes, stepped by ODE.
#pragma once

#include "world/arm_body.h"

#include <ode/ode.h>

#include <vector>

enum class solid_shape { box, sphere, cylinder };

class physics_world {
 public:
  static constexpr double gravity = 9.81;
  // How deep the arm may press into a static box before its motion stops.
  static constexpr double press_allowance = 0.001;
  // How near the hand must come to something for the skin to feel it.
  static constexpr double touch_margin = 0.002;
  // An object slower than these for rest_steps steps sleeps (m/s, rad/s).
  static constexpr double rest_speed = 0.01;
  static constexpr double rest_turn = 0.01;
  static constexpr int rest_steps = 10;

  physics_world();
  ~physics_world();
  physics_world(const physics_world&) = delete;
  physics_world& operator=(const physics_world&) = delete;

  // Objects, numbered by the order of creation from 0. Boxes take full edge
  // lengths; a cylinder stands upright (its axis along y). Mass 1 unless fixed.
  int add_box(vec3 size, vec3 centre, bool fixed);
  int add_sphere(double radius, vec3 centre);
  int add_cylinder(double radius, double height, vec3 centre);
  void remove_objects();
  int object_count() const { return static_cast<int>(solids_.size()); }
  // The object's centre and orientation (a cylinder's axis is its local z).
  rigid object_pose(int id) const;

  // Puts the arm where it is without sweeping anything (at start).
  void place_arm(const arm_body& body);
  // The arm's next pose, reached in the next step: its boxes move with the
  // velocities that carry them there and push what they meet.
  void move_arm(const arm_body& body);
  const arm_body& arm() const { return arm_; }
  // Where the solver holds an arm segment's box (centre and axes).
  rigid arm_solid_pose(int segment) const;
  // Deepest penetration of the arm, in the given pose, into a static box.
  double arm_press(const arm_body& body);
  // Deepest penetration of the arm's segments from `first` on (palm: the
  // hand only), in the given pose, into one object.
  double arm_overlap(const arm_body& body, int object, int first = upper_arm);

  void step(double dt);
  // Whether the palm or fingers touch (or nearly touch) an object or a static box.
  bool hand_touches();

 private:
  struct solid {
    dBodyID body = nullptr;  // none for a static box
    dGeomID geom = nullptr;
    bool fixed = false;
  };
  static void near_callback(void* data, dGeomID a, dGeomID b);
  void collide_pair(dGeomID a, dGeomID b);
  void wake_objects_near_motion();
  int add_solid(dGeomID geom, vec3 centre, bool fixed, const dMass* mass);
  static void set_geom_pose(dGeomID geom, const arm_box& box, double inflate_to_size);

  dWorldID world_ = nullptr;
  dSpaceID space_ = nullptr;
  dJointGroupID contacts_ = nullptr;
  std::vector<solid> solids_;
  dBodyID arm_bodies_[arm_segment_count] = {};
  dGeomID arm_geoms_[arm_segment_count] = {};
  // Geoms outside the space, for the press and touch probes.
  dGeomID probes_[arm_segment_count] = {};
  arm_body arm_;
  arm_body arm_next_;
  bool arm_moving_ = false;
};
