// groundlab-snapshot: builds the default scene in the built-in world as the
// experiments prepare it (arm home, table, head and torso posture, the three
// objects settled) and writes the right camera's picture as PNG.
//
//   groundlab-snapshot [PICTURE.png] [--table TABLE.png]
//
// PICTURE defaults to "snapshot.png"; --table also writes the picture of the
// table surface that the vision learns the table's colour from.
#include "driver/main_guard.h"
#include "numerics/command_line.h"
#include "world/camera_render.h"
#include "world/scene_settle.h"
#include "world/standard_scene.h"
#include "world/table_picture.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace {
const char* const usage =
    "usage: groundlab-snapshot [PICTURE.png] [--table TABLE.png]\n"
    "  PICTURE.png        the right camera's picture of the default scene (default:\n"
    "                     snapshot.png)\n"
    "  --table TABLE.png  also the picture of the table surface\n";

int program_main(int argc, char** argv) {
  std::string picture = "snapshot.png", table;
  bool help = false;
  std::vector<std::string> pictures;
  CLI::App app;
  app.set_help_flag();
  app.add_flag("-h,--help", help);
  app.add_option("--table", table)->allow_extra_args(false)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("PICTURE", pictures);
  app.allow_extras();
  command_line_parse(app, {argv + 1, argv + argc});
  if (help) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (pictures.size() > 1) throw usage_error("takes one PICTURE, not also " + quote(pictures[1]) + " (see --help)");
  if (!pictures.empty()) picture = pictures[0];

  sim_world world;
  const double settled = build_default_scene(world);
  std::printf("scene settled after %.2f s of world time\n", settled);
  const char* names[3] = {"cylinder (model 1)", "sphere (model 2)", "box (box 1)"};
  const object_kind kinds[3] = {object_kind::model, object_kind::model, object_kind::box};
  const int numbers[3] = {1, 2, 1};
  for (int i = 0; i < 3; ++i) {
    vec3 p;
    double u = 0, v = 0;
    if (!world.position(kinds[i], numbers[i], p)) continue;
    project_point(world.right_eye(), pinhole{}, p, u, v);
    std::printf("%-18s at %+.4f %+.4f %+.4f  image (%.1f, %.1f)\n", names[i], p.x, p.y, p.z, u, v);
  }
  vec3 hand = world.right_hand();
  std::printf("right hand at %+.4f %+.4f %+.4f\n", hand.x, hand.y, hand.z);

  rgb_frame frame;
  world.camera_read(frame);
  if (!write_png(frame, picture)) return 1;
  std::printf("wrote %s\n", picture.c_str());
  if (!table.empty()) {
    if (!write_png(table_picture(), table)) return 1;
    std::printf("wrote %s\n", table.c_str());
  }
  return 0;
}
}  // namespace

int main(int argc, char** argv) { return guarded_main("groundlab-snapshot", argc, argv, program_main); }
