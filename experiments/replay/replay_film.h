// The learnt actions watched: the nine replay episodes of key "m" on the
// built-in world, with a filmstrip of each and the hand's distance to its
// target at every step.
#pragma once

#include "rl/cacla.h"
#include "world/sim_world.h"

#include <cstdio>
#include <string>
#include <vector>

struct watched_episode {
  int action = 0;
  int location = 0;
  double reward_sum = 0.0;
  std::vector<double> distances;  // hand to target after each step
  bool touched = false;           // the index fingertip's skin (the touch reading) felt something
  std::string moved;              // the objects that left their places, or "none"
  bool complete = false;          // all steps ran
  std::string film;               // its filmstrip, a PNG; empty when it could not be drawn
  std::string film_error;         // then why
};

struct watch_options {
  bool robot_camera = false;   // the right camera instead of the onlooker
  int frame_every = 10;        // steps between filmstrip frames
  std::string directory = "replay";
};

// Runs the nine episodes (the learner's weights already loaded) and draws
// a filmstrip of each; gives what it watched, short when the learner
// halted. Nothing is written: the caller publishes the pictures as one set.
std::vector<watched_episode> watch_replay(cacla& learner, sim_world& world, const watch_options& options);

// "point left: reward sum ..., final distance ... m, touched no, moved none"
void print_watched(const watched_episode& e, FILE* to);
