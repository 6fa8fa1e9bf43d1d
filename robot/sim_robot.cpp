/*
 * Joins body and scene into one robot and brings both to a common starting state.
 */
#include "robot/sim_robot.h"
#include "stage/stage.h"

// scene_ keeps a reference to body_, so body_ has to stay declared first in the class.
sim_robot::sim_robot(link_backend& backend) : body_(backend), scene_(body_) {}

void sim_robot::scene_reset() {
  // The world is emptied before the arm moves, and the table is made only after the arm has gone
  // home and home_wait has passed.
  scene_.world_clear();
  body_.arm_home(3);
  body_.clock().delay(home_wait);
  scene_.table_make();
  body_.posture_set();
}
