#include "robot/skin_table.h"

#include "robot/hand_table.h"
#include "robot/table_file.h"

#include <cstdio>

namespace {

// Seconds given to the box once made: the simulator's fingers settle
// against it.
constexpr double touch_wait = 0.3;

}  // namespace

const std::vector<skin_touch>& skin_touches() {
  // Torso yaw, roll, pitch; arm joints 0 to 6; the cube's edge and centre.
  // Each cube sits 3 mm into the part it is meant to meet, or well apart
  // from the hand ("beyond-the-fingers", "between-fingers"), at a posture
  // with the hand in free space, the same with the wrist turned (two ways),
  // and pointing.
  static const std::vector<skin_touch> touches = {
      {"index-tip", {0, 0, 20}, {-30, 30, 20, 60, 0, 0, 0}, 0.02, {-0.0884, 0.6150, 0.3387}},
      {"index-tip-ahead", {0, 0, 20}, {-30, 30, 20, 60, 0, 0, 0}, 0.016, {-0.0914, 0.5965, 0.3471}},
      {"middle-tip", {0, 0, 20}, {-30, 30, 20, 60, 0, 0, 0}, 0.02, {-0.1247, 0.5184, 0.3707}},
      {"ring-little-tips", {0, 0, 20}, {-30, 30, 20, 60, 0, 0, 0}, 0.02, {-0.1805, 0.4545, 0.2915}},
      {"thumb-tip", {0, 0, 20}, {-30, 30, 20, 60, 0, 0, 0}, 0.012, {-0.0860, 0.6251, 0.2836}},
      {"palm-inside", {0, 0, 20}, {-30, 30, 20, 60, 0, 0, 0}, 0.02, {-0.1617, 0.5491, 0.2553}},
      {"palm-back", {0, 0, 20}, {-30, 30, 20, 60, 0, 0, 0}, 0.02, {-0.1347, 0.5412, 0.2307}},
      {"hand-edge", {0, 0, 20}, {-30, 30, 20, 60, 0, 0, 0}, 0.016, {-0.1657, 0.5211, 0.2373}},
      {"beyond-the-fingers", {0, 0, 20}, {-30, 30, 20, 60, 0, 0, 0}, 0.02, {-0.1074, 0.4871, 0.4043}},
      {"between-fingers", {0, 0, 20}, {-30, 30, 20, 60, 0, 0, 0}, 0.014, {-0.1004, 0.5606, 0.3619}},
      {"index-tip-wrist-turned", {0, 0, 20}, {-30, 30, 20, 60, 30, -20, 10}, 0.02, {-0.0926, 0.5933, 0.3476}},
      {"palm-wrist-turned", {0, 0, 20}, {-30, 30, 20, 60, 30, -20, 10}, 0.02, {-0.1766, 0.5602, 0.2552}},
      {"index-tip-pointing", {0, 0, 20}, {10, 0, -15, 106, 0, 0, 0}, 0.02, {-0.1511, 0.6497, 0.2302}},
      // The wrist where the recommended learner holds it to lead with the
      // index fingertip; the cube ahead of that fingertip.
      {"index-tip-wrist-leading", {0, 0, 20}, {-30, 30, 20, 60, -90, -15, 40}, 0.016, {-0.1658, 0.5119, 0.3540}},
  };
  return touches;
}

std::vector<skin_reading> skin_table_measure(sim_robot& robot, const std::vector<skin_touch>& touches) {
  std::vector<skin_reading> readings;
  for (const skin_touch& t : touches) {
    // The old cube must be gone before the arm moves, or the hand could run into it on the way.
    robot.scene().world_clear();
    hand_posture_take(robot, t.torso, t.arm);
    const double s = t.box_size;
    robot.scene().sbox_make(s, s, s, t.box_centre[0], t.box_centre[1], t.box_centre[2], 1, 1, 1);
    robot.clock().delay(touch_wait);
    bottle message;
    const bool read = robot.body().skin_read(message);
    // Cleared before the result is checked, so that a failed read does not leave the cube in the
    // world.
    robot.scene().world_clear();
    // A reading taken while the link was lost is dropped too, even if the read itself succeeded.
    if (!read || robot.link_lost()) break;
    skin_reading r;
    r.name = t.name;
    if (message.size() > 0) r.first = message.get(0).as_double();
    // Values 0 to 11 add to block 0, 12 to 23 to block 1, up to 191 in block 15. Values past 192
    // are ignored, and a shorter message leaves the remaining blocks at 0.
    for (std::size_t i = 0; i < message.size() && i < 12 * skin_blocks; ++i)
      r.blocks[i / 12] += message.get(i).as_double();
    readings.push_back(r);
  }
  return readings;
}

std::string skin_table_text(const std::vector<skin_reading>& readings) {
  std::string text;
  char number[32];
  for (const skin_reading& r : readings) {
    text += r.name;
    // %g keeps six significant digits, so a value read back can differ slightly from the measured
    // one.
    std::snprintf(number, sizeof number, " %g", r.first);
    text += number;
    for (double b : r.blocks) {
      std::snprintf(number, sizeof number, " %g", b);
      text += number;
    }
    text += "\n";
  }
  return text;
}

bool skin_table_read(const std::string& path, std::vector<skin_reading>& readings, std::string& error) {
  readings.clear();
  return table_file_read(
      path,
      [&](std::istringstream& fields) {
        skin_reading r;
        bool ok = static_cast<bool>(fields >> r.name >> r.first);
        // Once one field fails, ok stays false and the remaining sums are not read.
        for (double& b : r.blocks) ok = ok && static_cast<bool>(fields >> b);
        if (ok) readings.push_back(r);
        return ok;
      },
      "a name, the first value and 16 block sums", "touches", error);
}
