// groundlab-hand-table: drives the right arm through the table of hand
// postures and prints, per posture, the encoders and the reported hand
// position, in the format of tests/data/real_hand_table.txt.
//
//   groundlab-hand-table [--world builtin|yarp]
//
// With --world yarp it measures whatever simulator the YARP name server
// knows (the real one, or groundlab-world).
#include "link/link.h"
#include "robot/hand_table.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  std::string world = "builtin";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--world") == 0 && i + 1 < argc) {
      world = argv[++i];
    } else {
      std::fprintf(stderr, "usage: groundlab-hand-table [--world builtin|yarp]\n");
      return 2;
    }
  }
  if (!link_backend_select(world)) return 2;
  sim_robot robot;
  const std::vector<hand_posture>& postures = hand_postures();
  const std::vector<hand_reading> readings = hand_table_measure(robot, postures);
  std::printf("# name torso(yaw roll pitch) arm(0..6) hand(x y z), measured on --world %s\n", world.c_str());
  std::printf("%s", hand_table_text(readings).c_str());
  if (readings.size() != postures.size()) {
    std::fprintf(stderr, "groundlab-hand-table: the simulator stopped answering after %zu of %zu postures\n",
                 readings.size(), postures.size());
    return 1;
  }
  return 0;
}
