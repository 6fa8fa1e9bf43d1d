// A search for right-arm postures that reach an object on the table: the
// first four arm joints on a grid within their limits, the other joints at
// 0, head and torso where they are. Used to show that the learner's postures
// can touch and push each object.
#pragma once

#include "world/arm_body.h"
#include "world/sim_world.h"

#include <functional>
#include <vector>

struct reach_posture {
  double joints[4] = {};  // shoulder pitch, roll, yaw, elbow (degrees)
  double overlap = 0.0;   // how deep the hand reaches into the target
  double score = 0.0;
};

struct reach_goal {
  int target = 0;              // index in world.objects()
  double min_overlap = 0.001;  // how deep the hand reaches into the target
  double max_overlap = 0.01;
  double step = 4.0;           // grid spacing, degrees
  const double* around = nullptr;  // when given, the grid stays within radius of it
  double radius = 0.0;
  // The overlap is that of the index fingertip (whose skin the learner
  // reads) rather than of the whole hand.
  bool index_fingertip = false;
};

// Lower is better.
using reach_score = std::function<double(const double* joints, const arm_body& body)>;

// The best `keep` grid postures whose hand reaches into the target within
// the goal's overlap while the arm stays clear of every other object and
// presses no static box, best first.
std::vector<reach_posture> find_reach(sim_world& world, const reach_goal& goal, const reach_score& score,
                                      std::size_t keep);
