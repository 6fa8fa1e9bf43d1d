// The simulated robot as the experiments drive it: its body (links, joints,
// hand, skin) and the scene on the table, which a scene reset puts together.
// Vision and the scene collection are free functions in their own folders
// that take the robot.
#pragma once

#include "robot/robot_body.h"
#include "robot/robot_scene.h"

class sim_robot {
 public:
  explicit sim_robot(link_backend& backend);
  sim_robot(const sim_robot&) = delete;
  sim_robot& operator=(const sim_robot&) = delete;

  robot_body& body() { return body_; }
  robot_scene& scene() { return scene_; }

  // An empty world, the arm at home, the table, and the head and torso at
  // their posture: where every episode and every scene starts.
  void scene_reset();

  bool link_lost() const { return body_.link_lost(); }
  clock_link& clock() { return body_.clock(); }

 private:
  robot_body body_;
  robot_scene scene_;
};
