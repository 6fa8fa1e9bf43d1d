#include "world/joint_motion.h"

#include "world/geometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double default_ref_speed = 20.0;

}  // namespace

joint_motion::joint_motion(const part_description& part) : part_(part) {
  for (int j = 0; j < max_joints; ++j) {
    // Start at zero, or at the nearest limit when zero is outside the range.
    double start = j < part.joints ? std::clamp(0.0, part.limits[j].lo, part.limits[j].hi) : 0.0;
    position_[j] = start;
    target_[j] = start;
    last_error_[j] = 0.0;
    speed_[j] = default_ref_speed;
  }
}

void joint_motion::position_move(const double* targets) {
  for (int j = 0; j < part_.joints; ++j) {
    target_[j] = std::clamp(targets[j], part_.limits[j].lo, part_.limits[j].hi);
    // A new target starts without a change of error.
    last_error_[j] = radians(target_[j] - position_[j]);
  }
}

void joint_motion::set_ref_speed(int joint, double degrees_per_second) {
  if (joint >= 0 && joint < part_.joints) speed_[joint] = std::fabs(degrees_per_second);
}

bool joint_motion::done() const {
  for (int j = 0; j < part_.joints; ++j)
    if (!done(j)) return false;
  return true;
}

bool joint_motion::done(int joint) const { return std::fabs(target_[joint] - position_[joint]) <= done_tolerance; }

bool joint_motion::resting() const {
  // On target, the error is +0 and the step adds +0, which leaves every
  // position but -0 as it is; the error committed is +0 again.
  for (int j = 0; j < part_.joints; ++j)
    if (position_[j] != target_[j] || (position_[j] == 0.0 && std::signbit(position_[j])) ||
        last_error_[j] != 0.0 || std::signbit(last_error_[j]))
      return false;
  return true;
}

void joint_motion::propose(double dt, double* next) const {
  const double limit = radians(max_speed);
  for (int j = 0; j < part_.joints; ++j) {
    const double error = target_[j] - position_[j];
    if (std::fabs(error) <= done_tolerance) {
      // Done, but still driven: the last degree is covered at the reference
      // speed, stopping on the target, as a position controller holds its
      // target rather than the point where it reported done.
      const double reach = std::min(speed_[j], max_speed) * dt;
      next[j] = position_[j] + std::clamp(error, -reach, reach);
      continue;
    }
    double e = radians(error);
    double v = radians(speed_[j]) * (6.0 * e + 0.3 * (e - last_error_[j]));
    v = std::clamp(v, -limit, limit);
    next[j] = position_[j] + degrees(v * dt);
  }
}

void joint_motion::commit(const double* next) {
  for (int j = 0; j < part_.joints; ++j) {
    last_error_[j] = radians(target_[j] - position_[j]);
    position_[j] = next[j];
  }
}

void joint_motion::hold_at(const double* reached) {
  for (int j = 0; j < part_.joints; ++j) position_[j] = reached[j];
}
