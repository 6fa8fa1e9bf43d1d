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
  // Deepest penetration of one box (a part of the arm) into one object.
  double box_overlap(const arm_box& box, int object);

  // One step. While every object sleeps the engine is not stepped: nothing
  // but the arm's kinematic boxes would move, and the engine's bodies of the
  // arm are brought to where its steps would have put them only when
  // something asks for them, exactly, so the world is the same to the last
  // bit. always_step_engine(true) steps the engine at every step (for the
  // tests that hold the two to each other).
  void step(double dt);
  void always_step_engine(bool on) { always_step_engine_ = on; }
  // The parts of the hand's skin that touch (or nearly touch) an object or
  // a static box: bit f for fingertip f, bit finger_count for the palm.
  unsigned skin_contacts();
  static constexpr unsigned palm_contact = 1u << finger_count;

 private:
  struct solid {
    dBodyID body = nullptr;  // none for a static box
    dGeomID geom = nullptr;
    bool fixed = false;
  };
  static void near_callback(void* data, dGeomID a, dGeomID b);
  void collide_pair(dGeomID a, dGeomID b);
  void wake_objects_near_motion();
  bool objects_awake() const;
  // Whether an arm segment's box comes within the margin of a geom's box.
  bool arm_near(int segment, dGeomID geom, double margin) const;
  // The arm's bodies brought up to date with the steps taken without them.
  void catch_up_arm() const;
  void set_arm_bodies(const arm_body& body) const;
  bool rest_arm_bodies(double dt) const;
  double arm_press_uncached(const arm_body& body);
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
  bool always_step_engine_ = false;
  // Steps taken without the engine that the arm's bodies have not followed:
  // a move to arm_ (which replaces whatever came before), then steps at rest.
  mutable bool owed_move_ = false;
  // The bounds of the arm's boxes as arm_ has them, at changes_ = arm_bounds_at_.
  mutable double arm_bounds_[arm_segment_count][6] = {};
  mutable unsigned long arm_bounds_at_ = 0;
  mutable bool arm_bounds_known_ = false;
  mutable long owed_rests_ = 0;
  double owed_dt_ = 0.0;
  // What the answers below depend on changed: the arm's place, an object's
  // pose or the set of objects (counted up at each change).
  unsigned long changes_ = 0;
  unsigned long touch_known_at_ = 0;
  bool touch_known_ = false;
  unsigned touching_ = 0;
  // The press of the last body asked about, while the static boxes stay.
  arm_body press_body_;
  double press_ = 0.0;
  bool press_known_ = false;
};
