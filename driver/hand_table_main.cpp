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
#include "numerics/command_line.h"
#include "robot/hand_table.h"
#include "robot/skin_table.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

namespace {
const char* const usage =
    "usage: groundlab-hand-table [--world builtin|yarp] [--skin] [TABLE]\n"
    "  --world NAME  the robot backend: builtin (the default) or yarp (whatever simulator\n"
    "                the YARP name server knows)\n"
    "  --skin        measure what the hand's skin feels over the table of touches\n"
    "                instead of the hand's position over the table of postures\n"
    "  TABLE         the file to write (replaced only by a complete table); default:\n"
    "                standard output\n";

struct command_line {
  std::string world = "builtin", table;
  bool skin = false, help = false;
};

// Throws a usage_error (numerics/command_line.h) for a command line that
// cannot be run.
command_line command_line_read(int argc, char** argv) {
  command_line c;
  CLI::App app;
  app.set_help_flag();
  app.add_flag("-h,--help", c.help);
  app.add_option("--world", c.world)->allow_extra_args(false)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_flag("--skin", c.skin);
  std::vector<std::string> tables;
  app.add_option("TABLE", tables);
  app.allow_extras();
  command_line_parse(app, {argv + 1, argv + argc});
  if (c.help) return c;
  world_name_check(c.world);
  if (tables.size() > 1) throw usage_error("takes one TABLE, not also " + quote(tables[1]) + " (see --help)");
  if (!tables.empty()) c.table = tables[0];
  return c;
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
  const command_line c = command_line_read(argc, argv);
  if (c.help) {
    std::fputs(usage, stdout);
    return 0;
  }
  const std::unique_ptr<link_backend> backend = backend_named(c.world);
  const std::string text = c.skin ? skin_table(*backend, c.world) : hand_table(*backend, c.world);
  if (text.empty()) return 1;
  const std::string& table = c.table;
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
