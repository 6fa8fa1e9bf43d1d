#include "robot/sim_robot.h"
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

sim_robot::sim_robot(link_backend& backend) : backend_(backend) {
  network = backend_.open_network();
  // Results of opening and connecting are not acted on: a missing simulator
  // must not stop construction.
  world_port = backend_.open_world_port("/sim/world", "/icubSim/world");
  world_rpc = backend_.open_world_rpc("/sim/worldrpc", "/icubSim/world");
  // Simulators since 2014 publish the hand's skin only as "..._comp".
  touch_port = backend_.open_skin("/sim/rhand_touch", {"/icubSim/skin/right_hand", "/icubSim/skin/right_hand_comp"});
  image_port = backend_.open_camera("/sim/image/in", "/icubSim/cam/right");
  parts_open();

  table_x0 = 0.04;
  table_y = 0.5;
  table_z0 = 0.338;
  table_dx = -0.142;
  middle_dz = 0.03;
  scene_shapes = make_vector(3);
  scene_colours = make_vector(3);
  const double shapes[3] = {1, 2, 0}, colours[3] = {2, 1, 0};
  for (std::size_t i = 0; i < 3; ++i) {
    gsl_vector_set(scene_shapes.get(), i, shapes[i]);
    gsl_vector_set(scene_colours.get(), i, colours[i]);
  }
  ball_index = -1;
  cyl_index = -1;
  model_count = 0;
}

sim_robot::~sim_robot() {
  for (auto& driver : drivers) driver.reset();
  touch_port.reset();
  scene_colours.reset();
  scene_shapes.reset();
  image_port.reset();
  world_rpc.reset();
  world_port.reset();
  network.reset();
}

std::unique_ptr<control_board> sim_robot::part_open(int part) {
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

void sim_robot::parts_open() {
  for (auto& driver : drivers) driver.reset();
  for (int part : {0, 1, 3}) drivers[part] = part_open(part);
}

void sim_robot::no_reply(const std::string& what) {
  if (!link_lost_) failure_line("ERROR: no reply from the simulator (%s)\n", what.c_str());
  mark_link_lost();
}
