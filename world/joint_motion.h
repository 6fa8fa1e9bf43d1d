// The position controller of one body part: targets clamped to the limits,
// joints driven toward them step by step, motion done within 1 degree; a
// done joint keeps going until it is on its target.
#pragma once

#include "world/body_parts.h"

class joint_motion {
 public:
  static constexpr double done_tolerance = 1.0;  // degrees
  static constexpr double max_speed = 100.0;     // degrees per second

  explicit joint_motion(const part_description& part);

  int count() const { return part_.joints; }
  const double* positions() const { return position_; }
  const double* targets() const { return target_; }

  // Sets every joint's target, clamped to its range; the motion runs in step().
  void position_move(const double* targets);
  void set_ref_speed(int joint, double degrees_per_second);
  double ref_speed(int joint) const { return speed_[joint]; }
  bool done() const;
  bool done(int joint) const;  // within the tolerance of its target

  // Whether every joint sits exactly on its target with no change of error
  // left: a step (propose, then commit) would change nothing.
  bool resting() const;
  // The positions after one step of dt seconds, not yet taken.
  void propose(double dt, double* next) const;
  // Takes the new positions (the proposal, or part of it when something
  // blocked the motion).
  void commit(const double* next);
  // Corrects the positions just committed when the motion was blocked short
  // of them.
  void hold_at(const double* reached);

 private:
  const part_description& part_;
  double position_[max_joints];
  double target_[max_joints];
  double last_error_[max_joints];  // radians, for the error's change
  double speed_[max_joints];       // reference speed, degrees per second
};
