// The right hand's skin at a fixed table of touches: the arm held at a
// posture and a small static box put where it meets one part of the hand
// (a fingertip, the palm, the palm's edge) or none. How the built-in
// world's skin is held to the real simulator's. A table measured on the
// simulator is kept as a file, one touch per line: name, the skin's first
// value, then the sums of its 16 blocks of 12 values.
#pragma once

#include "robot/sim_robot.h"

#include <string>
#include <vector>

struct skin_touch {
  std::string name;
  double torso[3];
  double arm[7];
  double box_size;       // edge of the cube, metres
  double box_centre[3];  // x, y, z in the world
};

constexpr int skin_blocks = 16;

struct skin_reading {
  std::string name;
  double first = 0.0;  // what the learner reads: the index fingertip
  double blocks[skin_blocks] = {};
};

const std::vector<skin_touch>& skin_touches();

// Per touch: empties the world, moves the torso and the arm to the posture
// and lets them rest, makes the box, waits and reads the skin. Stops early,
// with what it has, when the robot loses the simulator.
std::vector<skin_reading> skin_table_measure(sim_robot& robot, const std::vector<skin_touch>& touches);

// One line per reading, values with "%g".
std::string skin_table_text(const std::vector<skin_reading>& readings);

// Reads a table written by skin_table_text ('#' lines are comments). False
// with one line in `error` naming the file and line when it is not one.
bool skin_table_read(const std::string& path, std::vector<skin_reading>& readings, std::string& error);
