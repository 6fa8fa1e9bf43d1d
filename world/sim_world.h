// The built-in simulated world: a table-top scene with falling objects, the
// robot's joints with their position controllers, the right arm's solid
// shape, the right hand's skin and the right camera, all advanced in fixed
// 10 ms steps. The same calls give the same world, step for step.
#pragma once

#include "link/link.h"
#include "stage/stage.h"
#include "world/arm_kinematics.h"
#include "world/body_parts.h"
#include "world/geometry.h"
#include "world/joint_motion.h"
#include "world/physics_world.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the world holds, numbered apart per kind from 1 in order of creation.
enum class object_kind { box, static_box, model };

struct world_object {
  object_kind kind = object_kind::box;
  solid_shape shape = solid_shape::box;
  vec3 size;    // box: full edge lengths; sphere: radius in x; cylinder: radius x, height y
  vec3 colour;  // red, green, blue in 0..1
  int solid = -1;
};

class sim_world {
 public:
  static constexpr double step_seconds = 0.01;
  static constexpr double cylinder_radius = object_cylinder_radius, cylinder_height = object_cylinder_height,
                          sphere_radius = object_sphere_radius;

  sim_world();
  ~sim_world();
  sim_world(const sim_world&) = delete;
  sim_world& operator=(const sim_world&) = delete;

  // Back to the start: no objects, every joint at its start posture, time 0.
  void reset();

  // A world command or query ("world mk ...", "world del all", "world get
  // ..."); the reply is "ok", three doubles, or "fail" and a reason.
  void execute(const bottle& command, bottle& reply);

  // The same operations, typed. Each returns the new object's number.
  int make_box(vec3 size, vec3 centre, vec3 colour, bool fixed);
  int make_model(solid_shape shape, vec3 centre, vec3 colour);
  void delete_all();
  // The centre of object n (from 1) of a kind; false when there is none.
  bool position(object_kind kind, int n, vec3& where) const;
  int count(object_kind kind) const;
  const std::vector<world_object>& objects() const { return objects_; }
  rigid object_pose(const world_object& o) const { return physics_->object_pose(o.solid); }
  // The right hand's point as the simulator reports it (right_hand_point).
  vec3 right_hand() const;

  // Joints, degrees.
  joint_motion& joints(body_part part) { return *joints_[static_cast<int>(part)]; }
  const joint_motion& joints(body_part part) const { return *joints_[static_cast<int>(part)]; }
  const arm_body& arm() const { return physics_->arm(); }
  physics_world& physics() { return *physics_; }
  rigid right_eye() const;

  // Time: one step, or as many steps as fit in the given seconds (the
  // remainder is kept for the next call).
  void step();
  void advance(double seconds);
  double now() const { return static_cast<double>(steps_) * step_seconds; }
  std::int64_t steps() const { return steps_; }

  // The skin: advances to the next message (one step) and gives it.
  void skin_read(bottle& message);
  // The skin message of the world as it is now, without a step.
  void skin_message(bottle& message) const;
  // Whether any part of the hand's skin touches something, and which
  // (hand_skin_part bits).
  bool hand_touches() const { return skin_contacts_ != 0; }
  // The skin's first block, the one the robot's touch reading is.
  bool index_fingertip_touches() const { return (skin_contacts_ & 1u) != 0; }
  unsigned skin_contacts() const { return skin_contacts_; }

  // The right camera's picture of the world as it is now.
  void camera_read(rgb_frame& frame) const;

 private:
  void move_joints();
  arm_body current_arm_body() const;
  // The right arm's frames at the joints' present posture, worked out once
  // per posture: the hand is asked for several times between motions.
  const arm_frames& current_frames() const;

  std::unique_ptr<physics_world> physics_;
  std::unique_ptr<joint_motion> joints_[body_part_count];
  std::vector<world_object> objects_;
  std::int64_t steps_ = 0;
  double owed_seconds_ = 0.0;
  unsigned skin_contacts_ = 0;
  // The last skin message built, and for which contacts.
  mutable bottle skin_message_;
  mutable unsigned skin_message_for_ = ~0u;
  mutable arm_frames frames_;
  mutable double frames_torso_[3] = {};
  mutable double frames_arm_[7] = {};
  mutable bool frames_known_ = false;
};
