// groundlab-hand-table: drives the right arm through the table of hand
// postures and writes, per posture, the encoders and the reported hand
// position, in the format of tests/data/real_hand_table.txt.
//
//   groundlab-hand-table [--world builtin|yarp] [TABLE]
//
// With --world yarp it measures whatever simulator the YARP name server
// knows (the real one, or groundlab-world). TABLE (default: standard
// output) is replaced only by a complete table; what the robot connection
// says goes to standard output either way.
#include "link/link.h"
#include "numerics/atomic_file.h"
#include "robot/hand_table.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  std::string world = "builtin", table;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--world") == 0 && i + 1 < argc) {
      world = argv[++i];
    } else if (argv[i][0] != '-' && table.empty()) {
      table = argv[i];
    } else {
      std::fprintf(stderr, "usage: groundlab-hand-table [--world builtin|yarp] [TABLE]\n");
      return 2;
    }
  }
  if (!link_backend_select(world)) return 2;
  std::vector<hand_reading> readings;
  const std::vector<hand_posture>& postures = hand_postures();
  {
    sim_robot robot;
    readings = hand_table_measure(robot, postures);
  }
  if (readings.size() != postures.size()) {
    std::fprintf(stderr, "groundlab-hand-table: the simulator stopped answering after %zu of %zu postures; "
                 "no table written\n", readings.size(), postures.size());
    return 1;
  }
  const std::string text = "# name, torso (yaw roll pitch), arm joints 0 to 6 (encoders, degrees), "
                           "hand x y z (\"world get rhand\", m); measured with groundlab-hand-table --world " +
                           world + "\n" + hand_table_text(readings);
  if (table.empty()) {
    std::printf("%s", text.c_str());
    return 0;
  }
  atomic_file out(table);
  if (!out.stream()) return 1;
  std::fputs(text.c_str(), out.stream());
  return out.commit() ? 0 : 1;
}
