// Showing that the arm, driven as the learner drives it, can touch and push
// each object of the default scene: postures found by a grid search, then
// played in a freshly built scene with the waits of the experiments.
#pragma once

struct reach_demo {
  bool touch_found = false;
  double approach[4] = {};  // a posture clear of everything, above or behind the target
  double touch[4] = {};
  double tip_distance = 0.0;  // index fingertip to target centre at the touch posture
  bool skin = false;           // the skin reported contact at the touch posture
  double touch_moved = 0.0;    // how far the touch displaced the target
  bool push_found = false;
  double push[4] = {};
  double target_moved = 0.0;   // after the push, from the scene's start
  double others_moved = 0.0;   // the largest displacement of the other objects
};

// For table location 0, 1 or 2 of the default scene (cylinder, sphere,
// box), with the given grid spacing in degrees.
reach_demo demonstrate_reach(int location, double grid_step);
