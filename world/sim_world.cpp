/*
 * Advances the joints, the solids and the skin together in fixed steps. A step moves the joints,
 * hands the arm's new shape to the physics, runs the physics and then takes the skin contacts from
 * the result. An object is held twice, as a record in objects_ and as a solid in the physics,
 * joined by the solid's number, so the two are added and removed together. The arm's frames and
 * the skin message are kept between calls and built again when their inputs differ.
 */
#include "world/sim_world.h"

#include "world/arm_kinematics.h"
#include "world/eye_kinematics.h"
#include "world/hand_skin.h"

#include <algorithm>
#include <cstring>

// The physics gives fingertip f as bit f and the palm after them, as the skin's parts are numbered.
static_assert(physics_world::palm_contact == skin_palm && (1u << (middle_finger - first_finger)) == skin_middle_tip &&
              (1u << (thumb - first_finger)) == skin_thumb_tip);

sim_world::sim_world() { reset(); }

sim_world::~sim_world() = default;

void sim_world::reset() {
  objects_.clear();
  physics_ = std::make_unique<physics_world>();
  for (int p = 0; p < body_part_count; ++p)
    joints_[p] = std::make_unique<joint_motion>(describe(static_cast<body_part>(p)));
  // Needs the joints made just above, since the arm's shape comes from their positions. The kept
  // frames need no clearing, because each use compares them with the posture.
  physics_->place_arm(current_arm_body());
  steps_ = 0;
  owed_seconds_ = 0.0;
  skin_contacts_ = 0;
}

const arm_frames& sim_world::current_frames() const {
  const double* torso = joints(body_part::torso).positions();
  const double* arm = joints(body_part::right_arm).positions();
  if (!frames_known_ || std::memcmp(torso, frames_torso_, sizeof frames_torso_) != 0 ||
      std::memcmp(arm, frames_arm_, sizeof frames_arm_) != 0) {
    frames_ = right_arm_frames(torso, arm);
    std::memcpy(frames_torso_, torso, sizeof frames_torso_);
    std::memcpy(frames_arm_, arm, sizeof frames_arm_);
    frames_known_ = true;
  }
  return frames_;
}

arm_body sim_world::current_arm_body() const { return right_arm_body(current_frames()); }

int sim_world::make_box(vec3 size, vec3 centre, vec3 colour, bool fixed) {
  world_object o;
  o.kind = fixed ? object_kind::static_box : object_kind::box;
  o.shape = solid_shape::box;
  o.size = size;
  o.colour = colour;
  o.solid = physics_->add_box(size, centre, fixed);
  objects_.push_back(o);
  // Counted after the push, so the count is the new object's number within its kind. Numbers stay
  // valid because objects are removed only all at once.
  return count(o.kind);
}

int sim_world::make_model(solid_shape shape, vec3 centre, vec3 colour) {
  world_object o;
  o.kind = object_kind::model;
  o.shape = shape;
  o.colour = colour;
  if (shape == solid_shape::sphere) {
    o.size = {sphere_radius, 0.0, 0.0};
    o.solid = physics_->add_sphere(sphere_radius, centre);
  } else {
    // Any shape but the sphere is made a cylinder, a box too.
    o.shape = solid_shape::cylinder;
    o.size = {cylinder_radius, cylinder_height, 0.0};
    o.solid = physics_->add_cylinder(cylinder_radius, cylinder_height, centre);
  }
  objects_.push_back(o);
  return count(object_kind::model);
}

void sim_world::delete_all() {
  // The joints, the clock and the owed time carry on unchanged.
  physics_->remove_objects();
  objects_.clear();
  skin_contacts_ = 0;
}

int sim_world::count(object_kind kind) const {
  return static_cast<int>(std::count_if(objects_.begin(), objects_.end(),
                                        [kind](const world_object& o) { return o.kind == kind; }));
}

bool sim_world::position(object_kind kind, int n, vec3& where) const {
  if (n < 1) return false;
  int seen = 0;
  for (const world_object& o : objects_) {
    // ++seen runs only when the kind matches, so among box, model, model the last is model 2.
    if (o.kind == kind && ++seen == n) {
      where = physics_->object_pose(o.solid).t;
      return true;
    }
  }
  return false;
}

vec3 sim_world::right_hand() const { return right_hand_point(current_frames()); }

rigid sim_world::right_eye() const {
  return right_eye_pose(joints(body_part::torso).positions(), joints(body_part::head).positions());
}

void sim_world::move_joints() {
  joint_motion& torso = joints(body_part::torso);
  joint_motion& arm = joints(body_part::right_arm);
  const double torso_before[max_joints] = {torso.positions()[0], torso.positions()[1], torso.positions()[2]};
  double arm_before[max_joints];
  std::memcpy(arm_before, arm.positions(), sizeof arm_before);

  double next[body_part_count][max_joints];
  for (int p = 0; p < body_part_count; ++p) {
    // Parts held on their targets (the head and the left arm nearly always)
    // would not change.
    if (joints_[p]->resting()) {
      std::memcpy(next[p], joints_[p]->positions(), sizeof next[p]);
      continue;
    }
    joints_[p]->propose(step_seconds, next[p]);
    // The right arm takes its full step here too; if it then presses too hard, hold_at below takes
    // part of it back.
    joints_[p]->commit(next[p]);
  }
  const bool moved = std::memcmp(torso_before, torso.positions(), 3 * sizeof(double)) != 0 ||
                     std::memcmp(arm_before, arm.positions(), sizeof arm_before) != 0;
  // Motion of the head or the left arm alone ends here, since the right arm's shape depends only
  // on the torso and its own joints.
  if (!moved) return;

  // The arm stops where it would press into a static box (the table): its
  // joints go only as far along this step's motion as is free.
  arm_body body = current_arm_body();
  // An arm that already presses harder than the allowance may keep its present press, so it can
  // slide or withdraw, but not press harder.
  const double allowed = std::max(physics_->arm_press(physics_->arm()), physics_world::press_allowance);
  if (physics_->arm_press(body) > allowed) {
    const double* wanted = next[static_cast<int>(body_part::right_arm)];
    double lo = 0.0, hi = 1.0, partial[max_joints];
    auto place = [&](double f) {
      for (int j = 0; j < arm.count(); ++j) partial[j] = arm_before[j] + f * (wanted[j] - arm_before[j]);
      return right_arm_body(right_arm_frames(torso.positions(), partial));
    };
    // Halves the range ten times, down to 1/1024 of the step. If the arm is free up to 0.3, 0.5
    // lowers hi, 0.25 raises lo and 0.375 lowers hi again. The torso keeps its full step
    // throughout.
    for (int i = 0; i < 10; ++i) {
      double mid = 0.5 * (lo + hi);
      if (physics_->arm_press(place(mid)) > allowed) hi = mid;
      else lo = mid;
    }
    // Placed once more because partial still holds the last fraction tried, which may be one that
    // pressed too hard; hold_at needs the joints for lo.
    body = place(lo);
    arm.hold_at(partial);
  }
  physics_->move_arm(body);
}

void sim_world::step() {
  move_joints();
  physics_->step(step_seconds);
  // Read after the physics step, so the contacts match the arm's new place.
  skin_contacts_ = physics_->skin_contacts();
  ++steps_;
}

void sim_world::advance(double seconds) {
  // Written this way round so that NaN is turned away as well as zero and negative times.
  if (!(seconds > 0.0)) return;
  // A call for 0.025 s runs two steps and leaves 0.005 s owed; a further 0.005 s then completes
  // the third.
  owed_seconds_ += seconds;
  // Half a microsecond of slack absorbs the rounding of sums like 5 x 0.01.
  while (owed_seconds_ >= step_seconds - 5e-7) {
    step();
    owed_seconds_ -= step_seconds;
  }
}

void sim_world::skin_read(bottle& message) {
  step();
  skin_message(message);
}

void sim_world::skin_message(bottle& message) const {
  // Built again only when the contacts change: a reader asks for one at
  // nearly every learning step.
  if (skin_message_for_ != skin_contacts_) {
    hand_skin_message(skin_contacts_, skin_message_);
    skin_message_for_ = skin_contacts_;
  }
  message = skin_message_;
}
