/*
 * Reads the right hand's skin and position; touch_get reports a failed read through no_reply,
 * while skin_read leaves that to its caller.
 */
#include "robot/robot_body.h"

int robot_body::touch_get() {
  bottle message;
  if (!skin_ || !skin_->read(message)) {
    no_reply("skin /icubSim/skin/right_hand");
    return 0;
  }
  if (message.size() == 0) return 0;
  const int value = message.get(0).as_int();
  // Caps at 1: a reading of 3 gives 1, and 0 stays 0.
  return value < 1 ? value : 1;
}

bool robot_body::skin_read(bottle& message) { return skin_ && skin_->read(message); }

point3 robot_body::hand_get() {
  bottle q;
  q.add_string("world").add_string("get").add_string("rhand");
  return world_position(q);
}
