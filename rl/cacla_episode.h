// The learner's episodes on the arm's task: the command line, the training
// episode of learning steps, and the greedy replay of one of the nine
// commands.
#pragma once

#include "rl/cacla.h"

#include <functional>

// "%d COMMAND: %s %s \n" with the episode counter, action and location names.
void command_print(int n, arm_command c);

// Learning steps of the episode the task was reset to, until the task ends
// it (light contact that ends it, or its steps spent) or the learner halts.
const arm_episode_record& train_episode(cacla& learner);

// Replay episode of command k counted as n: scene, command line, 100 greedy
// steps; after_step (if given) is called after each step with its index and
// reward. Stops early when the learner halts.
arm_episode_record replay_episode(cacla& learner, int k, int n, const std::function<void(int, double)>& after_step = {});
