// A YARP motor device over one body part of the built-in world, for
// controlBoard_nws_yarp to serve as the simulator's control board: position
// control, timed encoders, axis information, limits and control modes. Every
// call takes the world's lock, since YARP calls in from its own threads.
#pragma once

#include "world/sim_world.h"

#include <yarp/dev/DeviceDriver.h>
#include <yarp/dev/IAxisInfo.h>
#include <yarp/dev/IControlLimits.h>
#include <yarp/dev/IControlMode.h>
#include <yarp/dev/IEncodersTimed.h>
#include <yarp/dev/IPositionControl.h>

#include <mutex>

class world_motor_device : public yarp::dev::DeviceDriver,
                           public yarp::dev::IPositionControl,
                           public yarp::dev::IEncodersTimed,
                           public yarp::dev::IAxisInfo,
                           public yarp::dev::IControlLimits,
                           public yarp::dev::IControlMode {
 public:
  world_motor_device(sim_world& world, std::mutex& lock, body_part part);

  bool getAxes(int* ax) override;

  // Position control.
  bool positionMove(int j, double ref) override;
  bool positionMove(const double* refs) override;
  bool positionMove(const int n_joint, const int* joints, const double* refs) override;
  bool relativeMove(int j, double delta) override;
  bool relativeMove(const double* deltas) override;
  bool relativeMove(const int n_joint, const int* joints, const double* deltas) override;
  bool checkMotionDone(int j, bool* flag) override;
  bool checkMotionDone(bool* flag) override;
  bool checkMotionDone(const int n_joint, const int* joints, bool* flag) override;
  bool setRefSpeed(int j, double sp) override;
  bool setRefSpeeds(const double* spds) override;
  bool setRefSpeeds(const int n_joint, const int* joints, const double* spds) override;
  bool setRefAcceleration(int j, double acc) override;
  bool setRefAccelerations(const double* accs) override;
  bool setRefAccelerations(const int n_joint, const int* joints, const double* accs) override;
  bool getRefSpeed(int j, double* ref) override;
  bool getRefSpeeds(double* spds) override;
  bool getRefSpeeds(const int n_joint, const int* joints, double* spds) override;
  bool getRefAcceleration(int j, double* acc) override;
  bool getRefAccelerations(double* accs) override;
  bool getRefAccelerations(const int n_joint, const int* joints, double* accs) override;
  bool stop(int j) override;
  bool stop() override;
  bool stop(const int n_joint, const int* joints) override;
  bool getTargetPosition(const int joint, double* ref) override;
  bool getTargetPositions(double* refs) override;
  bool getTargetPositions(const int n_joint, const int* joints, double* refs) override;

  // Encoders: the joint positions. They cannot be reset or set; speeds and
  // accelerations are not measured and read as zero.
  bool resetEncoder(int j) override;
  bool resetEncoders() override;
  bool setEncoder(int j, double val) override;
  bool setEncoders(const double* vals) override;
  bool getEncoder(int j, double* v) override;
  bool getEncoders(double* encs) override;
  bool getEncoderSpeed(int j, double* sp) override;
  bool getEncoderSpeeds(double* spds) override;
  bool getEncoderAcceleration(int j, double* spds) override;
  bool getEncoderAccelerations(double* accs) override;
  bool getEncodersTimed(double* encs, double* time) override;
  bool getEncoderTimed(int j, double* encs, double* time) override;

  // Axis information: every joint is revolute.
  bool getAxisName(int axis, std::string& name) override;
  bool getJointType(int axis, yarp::dev::JointTypeEnum& type) override;

  // Limits: the part's fixed joint ranges.
  bool setLimits(int axis, double min, double max) override;
  bool getLimits(int axis, double* min, double* max) override;
  bool setVelLimits(int axis, double min, double max) override;
  bool getVelLimits(int axis, double* min, double* max) override;

  // Control modes: position control only.
  bool getControlMode(int j, int* mode) override;
  bool getControlModes(int* modes) override;
  bool getControlModes(const int n_joint, const int* joints, int* modes) override;
  bool setControlMode(const int j, const int mode) override;
  bool setControlModes(const int n_joint, const int* joints, int* modes) override;
  bool setControlModes(int* modes) override;

 private:
  bool valid(int j) const { return j >= 0 && j < count_; }
  std::string targets_of() const;  // what a refused target is named in the world's line
  joint_motion& motion() { return world_.joints(part_); }
  // Changes the targets of some joints, keeping the others'.
  template <typename F>
  bool move_some(const int n_joint, const int* joints, F target_of);

  sim_world& world_;
  std::mutex& lock_;
  body_part part_;
  int count_;
  double accelerations_[max_joints];
};
