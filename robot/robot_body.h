// The robot's body as the simulator serves it: the links (control boards,
// skin, camera, the world's ports) and what the body does and feels through
// them: joint moves and readings, the hand's position, the skin. It knows
// nothing of the scene on the table (robot/robot_scene.h), which asks the
// world through it.
#pragma once

#include "link/link.h"
#include "numerics/gsl_owners.h"
#include "robot/point3.h"

#include <memory>
#include <string>

// Body part index to port suffix: "/head", "/torso", "/left_arm",
// "/right_arm"; prints "ERROR getPort" and gives "" for any other index.
std::string getPort(int part);

class robot_body {
 public:
  // Opens the links; a simulator that is missing leaves them closed rather
  // than stopping construction.
  explicit robot_body(link_backend& backend);
  ~robot_body();
  robot_body(const robot_body&) = delete;
  robot_body& operator=(const robot_body&) = delete;

  // Joints. Parts: 0 head, 1 torso, 2 left arm (never opened), 3 right arm.
  void part_set(const gsl_vector* target, int part);
  void arm_set(const gsl_vector* target, int part);
  // As arm_set, but a guarded move: the joints are held where they are as
  // soon as the hand's skin touches something, and the wait ends there.
  void arm_set_until_touch(const gsl_vector* target, int part);
  vector_owner arm_get(int part, int n);  // null when no vector can be given
  void arm_home(int part);
  void posture_set();
  // Whether the part's control board is open; closing one is how a caller
  // (or a test) takes a part away.
  bool part_open(int part) const;
  void part_close(int part);

  // Senses. touch_get: the skin's first value capped at 1 (a read advances
  // the built-in world by one physics step, as the simulator's port gives
  // its next message). skin_read: the whole message, false when none came,
  // without marking the link lost.
  int touch_get();
  bool skin_read(bottle& message);
  point3 hand_get();
  camera_link* camera() { return camera_.get(); }

  // The world's ports: a command (no reply) and a position query (the last
  // three values of the reply as x, y, z; zeros after a no-reply report).
  void world_send(const bottle& command);
  point3 world_position(const bottle& question);

  // True once a world query, skin read or control board got no reply: the
  // connection to the simulator is lost and the running experiment should
  // end early.
  bool link_lost() const { return link_lost_; }
  void mark_link_lost() { link_lost_ = true; }

  link_backend& backend() { return backend_; }
  clock_link& clock() { return backend_.clock(); }

 private:
  link_backend& backend_;
  // In construction order; released in reverse.
  std::unique_ptr<network_link> network_;
  std::unique_ptr<world_command_link> world_port_;
  std::unique_ptr<world_query_link> world_rpc_;
  std::unique_ptr<skin_link> skin_;
  std::unique_ptr<camera_link> camera_;
  std::unique_ptr<control_board> boards_[4];
  bool link_lost_ = false;
  // Whether a board's refusal of reference accelerations was already said.
  bool accelerations_refusal_said_ = false;

  std::unique_ptr<control_board> board_open(int part);
  // Prints one line the first time the simulator fails to answer and marks
  // the link lost.
  void no_reply(const std::string& what);
  // The part's control board, or null after one error line naming the operation.
  control_board* board_get(int part, const char* operation);
  // The part's joint count, or -1 after a no-reply report.
  int axes_get(control_board* board, int part);
  // Checks the board and the target's length, builds the command (zeros
  // beyond the target) and starts the motion; false after one error line.
  void arm_move(const gsl_vector* target, int part, bool until_touch);
  bool command_build(const gsl_vector* target, int part, const char* operation, control_board*& board,
                     std::vector<double>& command);
};
