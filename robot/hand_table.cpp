/*
 * Drives the robot through a table of postures, records what the encoders and the hand position
 * report, and converts the readings to and from text. Measuring takes one posture at a time: torso
 * and arm are commanded, the hand settles, then joints and hand are read back. The stored angles
 * are therefore reported ones, not the commanded ones. Writer and reader share one field order,
 * which must change in both together.
 */
#include "robot/hand_table.h"

#include "robot/table_file.h"
#include "stage/stage.h"

#include <cstdio>

namespace {

// Seconds given to a posture after the boards report the motion done: the
// simulator's hand still sways a little under its controllers.
constexpr double rest_wait = 1.0;

void set_joints(sim_robot& robot, const double* values, std::size_t n, int part) {
  vector_owner target = make_vector(n);
  for (std::size_t i = 0; i < n; ++i) gsl_vector_set(target.get(), i, values[i]);
  robot.body().part_set(target.get(), part);
}

// A null vector means no reading: `values` is left unwritten and the caller must discard the
// posture.
bool read_joints(sim_robot& robot, double* values, std::size_t n, int part) {
  vector_owner read = robot.body().arm_get(part, static_cast<int>(n));
  if (!read) return false;
  for (std::size_t i = 0; i < n; ++i) values[i] = gsl_vector_get(read.get(), i);
  return true;
}

}  // namespace

void hand_posture_take(sim_robot& robot, const double* torso, const double* arm) {
  // Parts are numbered as in getPort: 1 is the torso, 3 the right arm. The counts 3 and 7 must
  // match the arrays in hand_posture.
  set_joints(robot, torso, 3, 1);
  set_joints(robot, arm, 7, 3);
  robot.clock().delay(rest_wait);
}

const std::vector<hand_posture>& hand_postures() {
  // Torso yaw, roll, pitch; arm joints 0 to 6. The postures near and at the
  // objects are those a grid search finds for touching the cylinder, the
  // sphere and the box of the default scene (here without a scene).
  static const std::vector<hand_posture> postures = {
      {"home", {home_torso[0], home_torso[1], home_torso[2]},
       {home_arm[0], home_arm[1], home_arm[2], home_arm[3], home_arm[4], home_arm[5], home_arm[6]}},
      {"point-left", {0, 0, 20}, {10, 0, 10, 106, 0, 0, 0}},
      {"point-middle", {0, 0, 20}, {10, 0, -15, 106, 0, 0, 0}},
      {"point-right", {0, 0, 20}, {10, 0, -34, 106, 0, 0, 0}},
      {"near-cylinder", {0, 0, 20}, {-65, 0, 77, 41.5, 0, 0, 0}},
      {"at-cylinder", {0, 0, 20}, {-65, 0, 77, 21.5, 0, 0, 0}},
      {"near-sphere", {0, 0, 20}, {-59, 12, 17, 56.5, 0, 0, 0}},
      {"at-sphere", {0, 0, 20}, {-59, 12, 17, 21.5, 0, 0, 0}},
      {"near-box", {0, 0, 20}, {-59, 30, 5, 35.5, 0, 0, 0}},
      {"at-box", {0, 0, 20}, {-59, 30, 5, 15.5, 0, 0, 0}},
      {"torso-turned", {15, -10, 30}, {-40, 30, 20, 60, 0, 0, 0}},
      {"wrist-turned", {0, 0, 20}, {-30, 30, 20, 60, 30, -20, 10}},
      // The wrist where the recommended learner holds it.
      {"wrist-leading", {0, 0, 20}, {-30, 30, 20, 60, -90, -15, 40}},
  };
  return postures;
}

std::vector<hand_reading> hand_table_measure(sim_robot& robot, const std::vector<hand_posture>& postures) {
  std::vector<hand_reading> readings;
  for (const hand_posture& p : postures) {
    hand_posture_take(robot, p.torso, p.arm);
    hand_reading r;
    r.name = p.name;
    const bool read = read_joints(robot, r.torso, 3, 1) && read_joints(robot, r.arm, 7, 3);
    r.hand = robot.body().hand_get();
    // hand_get returns a plain point with no failure mark, so the link is checked after it.
    // Breaking before the push keeps half-read postures out: reading i belongs to posture i, and a
    // short result tells the caller where it stopped.
    if (!read || robot.link_lost()) break;
    readings.push_back(r);
  }
  return readings;
}

std::string hand_table_text(const std::vector<hand_reading>& readings) {
  std::string text;
  char line[512];
  for (const hand_reading& r : readings) {
    // The name must contain no blanks, as the reader splits there: "at box" would give the name
    // "at" and then fail on "box" as a number.
    std::snprintf(line, sizeof line, "%s %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.5f %.5f %.5f\n",
                  r.name.c_str(), r.torso[0], r.torso[1], r.torso[2], r.arm[0], r.arm[1], r.arm[2], r.arm[3],
                  r.arm[4], r.arm[5], r.arm[6], r.hand.x, r.hand.y, r.hand.z);
    text += line;
  }
  return text;
}

bool hand_table_read(const std::string& path, std::vector<hand_reading>& readings, std::string& error) {
  readings.clear();
  return table_file_read(
      path,
      [&](std::istringstream& fields) {
        hand_reading r;
        double* values[13] = {&r.torso[0], &r.torso[1], &r.torso[2], &r.arm[0], &r.arm[1], &r.arm[2], &r.arm[3],
                              &r.arm[4],   &r.arm[5],   &r.arm[6],   &r.hand.x, &r.hand.y, &r.hand.z};
        bool ok = static_cast<bool>(fields >> r.name);
        // After one failed field the rest are skipped, so a line with 12 numbers adds nothing.
        // Rows accepted earlier stay in `readings`.
        for (double* v : values) ok = ok && static_cast<bool>(fields >> *v);
        if (ok) readings.push_back(r);
        return ok;
      },
      "a name and 13 numbers (torso 3, arm 7, hand x y z)", "postures", error);
}
