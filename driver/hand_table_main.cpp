// groundlab-hand-table: drives the right arm through the table of hand
// postures and writes, per posture, the encoders and the reported hand
// position, in the format of tests/data/real_hand_table.txt; with --skin,
// through the table of touches, and writes per touch what the hand's skin
// sent, in the format of tests/data/real_skin_table.txt.
//
//   groundlab-hand-table [--world builtin|yarp] [--skin] [TABLE]
//
// With --world yarp it measures whatever simulator the YARP name server
// knows (the real one, or groundlab-world). TABLE (default: standard
// output) is replaced only by a complete table; what the robot connection
// says goes to standard output either way.
#include "driver/main_guard.h"
#include "driver/link_select.h"
#include "numerics/atomic_file.h"
#include "robot/hand_table.h"
#include "robot/skin_table.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

namespace {
// The command line; false after the usage line (status 2).
bool parse_command_line(int argc, char** argv, std::string& world, bool& skin, std::string& table) {
  CLI::App app("groundlab-hand-table");
  app.set_help_flag();
  app.add_option("--world", world)->allow_extra_args(false)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_flag("--skin", skin);
  std::vector<std::string> tables;
  app.add_option("table", tables);
  app.allow_extras();
  bool usable = true;
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError&) {
    usable = false;
  }
  if (!usable || !app.remaining().empty() || tables.size() > 1) {
    std::fprintf(stderr, "usage: groundlab-hand-table [--world builtin|yarp] [--skin] [TABLE]\n");
    return false;
  }
  if (!tables.empty()) table = tables[0];
  return true;
}

// The table's text, or "" after one line on standard error.
std::string hand_table(link_backend& backend, const std::string& world) {
  std::vector<hand_reading> readings;
  const std::vector<hand_posture>& postures = hand_postures();
  {
    sim_robot robot(backend);
    readings = hand_table_measure(robot, postures);
  }
  if (readings.size() != postures.size()) {
    std::fprintf(stderr, "groundlab-hand-table: the simulator stopped answering after %zu of %zu postures; "
                 "no table written\n", readings.size(), postures.size());
    return "";
  }
  return "# name, torso (yaw roll pitch), arm joints 0 to 6 (encoders, degrees), "
         "hand x y z (\"world get rhand\", m); measured with groundlab-hand-table --world " +
         world + "\n" + hand_table_text(readings);
}

std::string skin_table(link_backend& backend, const std::string& world) {
  std::vector<skin_reading> readings;
  const std::vector<skin_touch>& touches = skin_touches();
  {
    sim_robot robot(backend);
    readings = skin_table_measure(robot, touches);
  }
  if (readings.size() != touches.size()) {
    std::fprintf(stderr, "groundlab-hand-table: the simulator stopped answering after %zu of %zu touches; "
                 "no table written\n", readings.size(), touches.size());
    return "";
  }
  return "# name, the skin's first value, the sums of its 16 blocks of 12 values (index, middle, ring, little, "
         "thumb, 3 unused, 4 palm, 4 unused); measured with groundlab-hand-table --skin --world " +
         world + "\n" + skin_table_text(readings);
}
}  // namespace

namespace {
int program_main(int argc, char** argv) {
  std::string world = "builtin", table;
  bool skin = false;
  if (!parse_command_line(argc, argv, world, skin, table)) return 2;
  const std::unique_ptr<link_backend> backend = backend_named(world);
  if (!backend) return 2;
  const std::string text = skin ? skin_table(*backend, world) : hand_table(*backend, world);
  if (text.empty()) return 1;
  if (table.empty()) {
    std::printf("%s", text.c_str());
    return 0;
  }
  atomic_file out(table);
  if (!out.stream()) return 1;
  std::fputs(text.c_str(), out.stream());
  return out.commit() ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) { return guarded_main("groundlab-hand-table", argc, argv, program_main); }
