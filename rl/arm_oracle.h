// The yardstick of the learner's arm: for each action and table location,
// the best posture the arm can reach from home without knocking anything
// over, and what a perfect actor heading for it earns through the learner's
// own step rules, greedy (the replay's episode) and exploring (the training
// episode, exploration as in training). Worked out in a built-in world of
// its own, so that it is the same on every backend and leaves the process's
// world alone.
#pragma once

#include "numerics/random_source.h"
#include "rl/cacla_settings.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <string>
#include <vector>

struct arm_oracle_case {
  int action = 0;    // 0 point, 1 touch, 2 push
  int location = 0;  // 0 left, 1 middle, 2 right
  bool posture_found = false;       // false: no candidate was reachable; home stands in
  double posture_reward = 0.0;      // the reward at the best posture, reached from home at once
  // The posture the perfect actor heads for (shoulder pitch, roll, yaw,
  // elbow; degrees): of the best few, the one its greedy episode does best
  // with.
  std::array<double, 4> posture{};
  double greedy_reward = 0.0;       // per step: the replay's episode of the perfect actor
  double greedy_distance = 0.0;     // hand to target at its end (m)
  double exploring_reward = 0.0;    // per step over the exploring training episodes
  double exploring_distance = 0.0;  // hand to target at their ends, mean (m)
};

// The nine cases, action-major (point left, middle, right, then touch,
// then push), under the settings given. exploring_episodes training
// episodes per case, drawing from random as training does.
std::vector<arm_oracle_case> arm_oracle_run(random_source& random, const cacla_settings& settings,
                                            int exploring_episodes);

// The figures of the yardstick as its record keeps them: per case
// ("touch-middle": posture, greedy, greedy_distance, exploring,
// exploring_distance), per action (the means of posture, greedy and
// exploring over its three locations) and "postures" (each case's joints
// as arm_oracle_posture_text gives them).
nlohmann::json arm_oracle_figures(const std::vector<arm_oracle_case>& cases);
// The name of a case: "touch-middle".
std::string arm_oracle_label(const arm_oracle_case& c);
// The joints of a case's posture, "%.2f" degrees each, noting home when no
// candidate was reachable.
std::string arm_oracle_posture_text(const arm_oracle_case& c);
