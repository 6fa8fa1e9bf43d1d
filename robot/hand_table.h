// The right hand's reported position ("world get rhand") at a fixed table of
// arm postures across the workspace: how the built-in world is held to the
// real simulator. A table measured on the simulator is kept as a file, one
// posture per line: name, the torso's three and the arm's first seven
// encoder readings (degrees) after the move, then the hand's x y z.
#pragma once

#include "robot/sim_robot.h"

#include <string>
#include <vector>

struct hand_posture {
  std::string name;
  double torso[3];
  double arm[7];
};

struct hand_reading {
  std::string name;
  double torso[3];  // encoders after the move
  double arm[7];
  point3 hand;      // "world get rhand"
};

// Moves the torso, then the arm's first seven joints, to a posture and lets
// the hand come to rest.
void hand_posture_take(sim_robot& robot, const double* torso, const double* arm);

// Home, the three pointing goals, near and at each object of the default
// scene, and two postures that turn the torso and the wrist.
const std::vector<hand_posture>& hand_postures();

// Drives the robot to each posture in turn (torso, then arm), lets it come
// to rest, and reads the encoders and the hand. Stops early, with what it
// has, when the robot loses the simulator.
std::vector<hand_reading> hand_table_measure(sim_robot& robot, const std::vector<hand_posture>& postures);

// One line per reading, "%.4f" for joints and "%.5f" for positions.
std::string hand_table_text(const std::vector<hand_reading>& readings);

// Reads a table written by hand_table_text ('#' lines are comments). False
// with one line in `error` naming the file and line when it is not one.
bool hand_table_read(const std::string& path, std::vector<hand_reading>& readings, std::string& error);
