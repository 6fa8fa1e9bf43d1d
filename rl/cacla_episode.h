// One episode of the learner's runs: the scene set-up, the command line,
// the training episode with its step budget and early stop, and the greedy
// replay of one of the nine commands.
#pragma once

#include "rl/cacla.h"

#include <functional>

// Steps left at most once the episode is spoilt (another object moved, the
// target moved under point or touch, or a reward of exactly +-0.5).
constexpr int train_episode_tail = 7;
constexpr int replay_episode_steps = 100;
constexpr int replay_commands = 9;

// Sets v to all zeros with element index at 1.0.
void set_one_hot(gsl_vector* v, int index);

// Clears the world and builds the default scene of three objects; false
// (after halting the learner) when the simulator link was lost.
bool episode_scene(cacla& learner);

// "%d COMMAND: %s %s \n" with the episode counter, action and location names.
void command_print(int n, int action, int location);

struct train_episode_result {
  double reward_sum = 0.0;
  int steps = 0;
};

// Learning steps under the budget (the settings' episode_steps) and
// early-stop rule until the budget is spent, light contact ends the episode
// (touch_contact "ends-episode") or the learner halts. step (if given) makes
// each step in place of the learner's train_step and gives its reward.
train_episode_result train_episode(cacla& learner, const gsl_vector* location, const gsl_vector* action,
                                   const std::function<double()>& step = {});

// Command k (0 .. 8) of the replay: locations left, middle, right for point,
// then for touch, then for push.
struct command_pair {
  int action;
  int location;
};
command_pair replay_command(int k);

struct replay_result {
  double reward_sum = 0.0;
  double last_reward = 0.0;
  // Under touch: some step's reward found the index fingertip's skin on the
  // target before it moved.
  bool light_touch = false;
};

// Replay episode of command k counted as n: scene, command line, 100 greedy
// steps; after_step (if given) is called after each step with its index and
// reward. Stops early when the learner halts.
replay_result replay_episode(cacla& learner, int k, int n, const std::function<void(int, double)>& after_step = {});
