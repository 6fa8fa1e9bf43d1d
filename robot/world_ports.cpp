/*
 * Passes commands to the simulated world and reads positions back from its replies.
 */
#include "robot/robot_body.h"

void robot_body::world_send(const bottle& command) {
  if (world_port_) world_port_->send(command);
}

point3 robot_body::world_position(const bottle& question) {
  bottle reply;
  if (!world_rpc_ || !world_rpc_->query(question, reply)) {
    no_reply(question.to_string());
    return {};
  }
  // Only the last three values count: x, y, z.
  const std::size_t n = reply.size();
  // Filled from the end: a reply of two values sets z and y only.
  point3 p;
  if (n >= 1) p.z = reply.get(n - 1).as_double();
  if (n >= 2) p.y = reply.get(n - 2).as_double();
  if (n >= 3) p.x = reply.get(n - 3).as_double();
  return p;
}
