/*
 * Answers position-control calls for one body part by reading or changing that part's joint_motion
 * inside the world. Moves and stops of some joints go through move_some, which turns them into a
 * full set of targets; whole-part calls build or check that set themselves. Calls that touch the
 * motion or the kept accelerations hold the shared lock, while fixed answers such as limits and
 * control modes go without it. The mutex is not recursive, so a list version that calls a
 * single-joint method must not hold it.
 */
#include "yarp/yarp_motor_device.h"

#include "world/finite_targets.h"

#include <yarp/os/Time.h>

#include <algorithm>
#include <string>

using guard = std::lock_guard<std::mutex>;

// The world and the lock are kept by reference, so both must outlive the device. The joint count
// comes from the part's description and bounds each index check and whole-part copy below.
world_motor_device::world_motor_device(sim_world& world, std::mutex& lock, body_part part)
    : world_(world), lock_(lock), part_(part), count_(describe(part).joints) {
  std::fill(std::begin(accelerations_), std::end(accelerations_), 0.0);
}

std::string world_motor_device::targets_of() const {
  return std::string("joint targets for ") + describe(part_).remote;
}

bool world_motor_device::getAxes(int* ax) {
  *ax = count_;
  return true;
}

// Checks the whole list before taking the lock, so one bad index leaves the part untouched.
// target_of runs with the lock held: it may read motion() but must not lock again. It sees the
// world's targets, not the array being built, so a joint listed twice keeps its last value: target
// 10 with deltas 5 and 3 becomes 13, not 18.
template <typename F>
bool world_motor_device::move_some(const int n_joint, const int* joints, F target_of) {
  for (int i = 0; i < n_joint; ++i)
    if (!valid(joints[i])) return false;
  guard g(lock_);
  double targets[max_joints];
  // position_move takes targets for the whole part, so joints that are not listed must be given
  // their present target again.
  std::copy(motion().targets(), motion().targets() + count_, targets);
  for (int i = 0; i < n_joint; ++i) targets[joints[i]] = target_of(i, joints[i]);
  // A refusal comes before position_move, so the old targets stay in force.
  if (!finite_or_refuse(targets, count_, targets_of())) return false;
  motion().position_move(targets);
  return true;
}

bool world_motor_device::positionMove(int j, double ref) {
  return move_some(1, &j, [&](int, int) { return ref; });
}

bool world_motor_device::positionMove(const double* refs) {
  // This looks only at the caller's array, so it needs no lock.
  if (!finite_or_refuse(refs, count_, targets_of())) return false;
  guard g(lock_);
  motion().position_move(refs);
  return true;
}

bool world_motor_device::positionMove(const int n_joint, const int* joints, const double* refs) {
  return move_some(n_joint, joints, [&](int i, int) { return refs[i]; });
}

// The delta is added to the commanded target, not to where the joint is: with target 30 and
// position 12, a delta of 5 aims at 35. Repeated calls therefore add up even while the joint is
// still on its way.
bool world_motor_device::relativeMove(int j, double delta) {
  return move_some(1, &j, [&](int, int joint) { return motion().targets()[joint] + delta; });
}

bool world_motor_device::relativeMove(const double* deltas) {
  guard g(lock_);
  double targets[max_joints];
  for (int j = 0; j < count_; ++j) targets[j] = motion().targets()[j] + deltas[j];
  // The sums are checked rather than the deltas, since the sums are what would be commanded.
  if (!finite_or_refuse(targets, count_, targets_of())) return false;
  motion().position_move(targets);
  return true;
}

bool world_motor_device::relativeMove(const int n_joint, const int* joints, const double* deltas) {
  return move_some(n_joint, joints, [&](int i, int joint) { return motion().targets()[joint] + deltas[i]; });
}

bool world_motor_device::checkMotionDone(int j, bool* flag) {
  if (!valid(j)) return false;
  guard g(lock_);
  *flag = motion().done(j);
  return true;
}

bool world_motor_device::checkMotionDone(bool* flag) {
  guard g(lock_);
  *flag = motion().done();
  return true;
}

bool world_motor_device::checkMotionDone(const int n_joint, const int* joints, bool* flag) {
  for (int i = 0; i < n_joint; ++i)
    if (!valid(joints[i])) return false;
  guard g(lock_);
  *flag = true;
  // An empty list counts as done: the flag starts true and one unfinished joint turns it false.
  for (int i = 0; i < n_joint; ++i) *flag = *flag && motion().done(joints[i]);
  return true;
}

bool world_motor_device::setRefSpeed(int j, double sp) {
  if (!valid(j)) return false;
  guard g(lock_);
  motion().set_ref_speed(j, sp);
  return true;
}

bool world_motor_device::setRefSpeeds(const double* spds) {
  guard g(lock_);
  for (int j = 0; j < count_; ++j) motion().set_ref_speed(j, spds[j]);
  return true;
}

// setRefSpeed takes the lock itself, so holding it here would deadlock. Joints are set one at a
// time: a bad index in third place returns false with the first two speeds already changed.
bool world_motor_device::setRefSpeeds(const int n_joint, const int* joints, const double* spds) {
  for (int i = 0; i < n_joint; ++i)
    if (!setRefSpeed(joints[i], spds[i])) return false;
  return true;
}

// The world's controller does not shape its motion by acceleration; the
// values are kept so that they read back as set.
bool world_motor_device::setRefAcceleration(int j, double acc) {
  if (!valid(j)) return false;
  guard g(lock_);
  accelerations_[j] = acc;
  return true;
}

bool world_motor_device::setRefAccelerations(const double* accs) {
  guard g(lock_);
  std::copy(accs, accs + count_, accelerations_);
  return true;
}

// As with the speeds, values ahead of a bad index stay set.
bool world_motor_device::setRefAccelerations(const int n_joint, const int* joints, const double* accs) {
  for (int i = 0; i < n_joint; ++i)
    if (!setRefAcceleration(joints[i], accs[i])) return false;
  return true;
}

bool world_motor_device::getRefSpeed(int j, double* ref) {
  if (!valid(j)) return false;
  guard g(lock_);
  *ref = motion().ref_speed(j);
  return true;
}

bool world_motor_device::getRefSpeeds(double* spds) {
  guard g(lock_);
  for (int j = 0; j < count_; ++j) spds[j] = motion().ref_speed(j);
  return true;
}

bool world_motor_device::getRefSpeeds(const int n_joint, const int* joints, double* spds) {
  for (int i = 0; i < n_joint; ++i)
    if (!getRefSpeed(joints[i], &spds[i])) return false;
  return true;
}

bool world_motor_device::getRefAcceleration(int j, double* acc) {
  if (!valid(j)) return false;
  guard g(lock_);
  *acc = accelerations_[j];
  return true;
}

bool world_motor_device::getRefAccelerations(double* accs) {
  guard g(lock_);
  std::copy(accelerations_, accelerations_ + count_, accs);
  return true;
}

bool world_motor_device::getRefAccelerations(const int n_joint, const int* joints, double* accs) {
  for (int i = 0; i < n_joint; ++i)
    if (!getRefAcceleration(joints[i], &accs[i])) return false;
  return true;
}

// Stopping holds a joint where it is now.
bool world_motor_device::stop(int j) {
  return move_some(1, &j, [&](int, int joint) { return motion().positions()[joint]; });
}

bool world_motor_device::stop() {
  guard g(lock_);
  double targets[max_joints];
  std::copy(motion().positions(), motion().positions() + count_, targets);
  motion().position_move(targets);
  return true;
}

// Joints that are not listed keep their targets and go on moving towards them.
bool world_motor_device::stop(const int n_joint, const int* joints) {
  return move_some(n_joint, joints, [&](int, int joint) { return motion().positions()[joint]; });
}

bool world_motor_device::getTargetPosition(const int joint, double* ref) {
  if (!valid(joint)) return false;
  guard g(lock_);
  *ref = motion().targets()[joint];
  return true;
}

bool world_motor_device::getTargetPositions(double* refs) {
  guard g(lock_);
  std::copy(motion().targets(), motion().targets() + count_, refs);
  return true;
}

// Each joint is read under a lock of its own, so a world step may fall between two of them. The
// whole-part version copies all targets at one moment.
bool world_motor_device::getTargetPositions(const int n_joint, const int* joints, double* refs) {
  for (int i = 0; i < n_joint; ++i)
    if (!getTargetPosition(joints[i], &refs[i])) return false;
  return true;
}

// Encoder values are the world's joint positions themselves; no offset is kept here that a reset
// or a set could change.
bool world_motor_device::resetEncoder(int) { return false; }
bool world_motor_device::resetEncoders() { return false; }
bool world_motor_device::setEncoder(int, double) { return false; }
bool world_motor_device::setEncoders(const double*) { return false; }

bool world_motor_device::getEncoder(int j, double* v) {
  if (!valid(j)) return false;
  guard g(lock_);
  *v = motion().positions()[j];
  return true;
}

bool world_motor_device::getEncoders(double* encs) {
  guard g(lock_);
  std::copy(motion().positions(), motion().positions() + count_, encs);
  return true;
}

bool world_motor_device::getEncoderSpeed(int j, double* sp) {
  if (!valid(j)) return false;
  *sp = 0.0;
  return true;
}

bool world_motor_device::getEncoderSpeeds(double* spds) {
  std::fill(spds, spds + count_, 0.0);
  return true;
}

// Accelerations reuse the speed methods, sharing their zeros and their index check.
bool world_motor_device::getEncoderAcceleration(int j, double* spds) { return getEncoderSpeed(j, spds); }
bool world_motor_device::getEncoderAccelerations(double* accs) { return getEncoderSpeeds(accs); }

// One clock reading, taken before waiting for the lock, stamps the whole part, so all joints of a
// sample carry the same time.
bool world_motor_device::getEncodersTimed(double* encs, double* time) {
  const double now = yarp::os::Time::now();
  if (!getEncoders(encs)) return false;
  std::fill(time, time + count_, now);
  return true;
}

// The time is written before the index is checked, so it is set even when the call returns false.
bool world_motor_device::getEncoderTimed(int j, double* encs, double* time) {
  *time = yarp::os::Time::now();
  return getEncoder(j, encs);
}

// Names are made from the index, so axis 0 is "joint0" in whichever part it belongs to.
bool world_motor_device::getAxisName(int axis, std::string& name) {
  if (!valid(axis)) return false;
  name = "joint" + std::to_string(axis);
  return true;
}

bool world_motor_device::getJointType(int axis, yarp::dev::JointTypeEnum& type) {
  if (!valid(axis)) return false;
  type = yarp::dev::VOCAB_JOINTTYPE_REVOLUTE;
  return true;
}

bool world_motor_device::setLimits(int, double, double) { return false; }

// The ranges come from the part's description, not from its moving state, so no lock is taken.
bool world_motor_device::getLimits(int axis, double* min, double* max) {
  if (!valid(axis)) return false;
  *min = describe(part_).limits[axis].lo;
  *max = describe(part_).limits[axis].hi;
  return true;
}

bool world_motor_device::setVelLimits(int, double, double) { return false; }

bool world_motor_device::getVelLimits(int axis, double* min, double* max) {
  if (!valid(axis)) return false;
  *min = 0.0;
  *max = joint_motion::max_speed;
  return true;
}

bool world_motor_device::getControlMode(int j, int* mode) {
  if (!valid(j)) return false;
  *mode = VOCAB_CM_POSITION;
  return true;
}

bool world_motor_device::getControlModes(int* modes) {
  std::fill(modes, modes + count_, static_cast<int>(VOCAB_CM_POSITION));
  return true;
}

bool world_motor_device::getControlModes(const int n_joint, const int* joints, int* modes) {
  for (int i = 0; i < n_joint; ++i)
    if (!getControlMode(joints[i], &modes[i])) return false;
  return true;
}

// Asking for position mode succeeds without changing anything, as the part is always in it.
bool world_motor_device::setControlMode(const int j, const int mode) {
  return valid(j) && mode == static_cast<int>(VOCAB_CM_POSITION);
}

// No mode is stored, so stopping at the first refusal leaves nothing half changed.
bool world_motor_device::setControlModes(const int n_joint, const int* joints, int* modes) {
  for (int i = 0; i < n_joint; ++i)
    if (!setControlMode(joints[i], modes[i])) return false;
  return true;
}

bool world_motor_device::setControlModes(int* modes) {
  for (int j = 0; j < count_; ++j)
    if (!setControlMode(j, modes[j])) return false;
  return true;
}
