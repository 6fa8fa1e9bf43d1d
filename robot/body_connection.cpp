#include "robot/robot_body.h"
#include "numerics/failure_line.h"

#include <cstdio>

std::string getPort(int part) {
  switch (part) {
    case 0: return "/head";
    case 1: return "/torso";
    case 2: return "/left_arm";
    case 3: return "/right_arm";
    default:
      failure_line("ERROR getPort");
      return "";
  }
}

robot_body::robot_body(link_backend& backend) : backend_(backend) {
  network_ = backend_.open_network();
  // Results of opening and connecting are not acted on: a missing simulator
  // must not stop construction.
  world_port_ = backend_.open_world_port("/sim/world", "/icubSim/world");
  world_rpc_ = backend_.open_world_rpc("/sim/worldrpc", "/icubSim/world");
  // Simulators since 2014 publish the hand's skin only as "..._comp".
  skin_ = backend_.open_skin("/sim/rhand_touch", {"/icubSim/skin/right_hand", "/icubSim/skin/right_hand_comp"});
  camera_ = backend_.open_camera("/sim/image/in", "/icubSim/cam/right");
  for (int part : {0, 1, 3}) boards_[part] = board_open(part);
}

robot_body::~robot_body() {
  for (auto& board : boards_) board.reset();
  skin_.reset();
  camera_.reset();
  world_rpc_.reset();
  world_port_.reset();
  network_.reset();
}

std::unique_ptr<control_board> robot_body::board_open(int part) {
  const std::string suffix = getPort(part);
  std::unique_ptr<control_board> board =
      backend_.open_control_board("remote_controlboard", "/sim" + suffix, "/icubSim" + suffix);
  if (!board) {
    const std::string devices = backend_.known_devices();
    // A backend that knows no device at all has said once what is missing.
    if (devices.empty()) return nullptr;
    std::printf("Device not available.  Here are the known devices:\n");
    std::printf("%s", devices.c_str());
    return nullptr;
  }
  int nj = 0;
  // A board that cannot even tell its joint count is of no use.
  if (!board->getAxes(&nj) || nj < 0) {
    std::printf("Problems acquiring interfaces\n");
    return nullptr;
  }
  if (nj > 0) {
    const std::vector<double> accelerations(static_cast<std::size_t>(nj), 20.0);
    // Some simulators do not implement reference accelerations and move with
    // their own profile; that is no reason to stop, but it is said once.
    if (!board->setRefAccelerations(accelerations.data()) && !accelerations_refusal_said_) {
      std::printf("note: %s does not take reference accelerations; its own acceleration profile applies\n",
                  ("/icubSim" + suffix).c_str());
      accelerations_refusal_said_ = true;
    }
    for (int j = 0; j < nj; ++j) board->setRefSpeed(j, 20.0);
  }
  return board;
}

bool robot_body::part_open(int part) const { return part >= 0 && part <= 3 && boards_[part] != nullptr; }

void robot_body::part_close(int part) {
  if (part >= 0 && part <= 3) boards_[part].reset();
}

void robot_body::no_reply(const std::string& what) {
  if (!link_lost_) failure_line("ERROR: no reply from the simulator (%s)\n", what.c_str());
  mark_link_lost();
}
