// Where the learner's two networks keep their weights between runs.
#pragma once

#include "rl/cacla.h"

inline constexpr const char* actor_weights_dir = "./cacla/actor/";
inline constexpr const char* critic_weights_dir = "./cacla/critic/";

// Loads both networks; a missing directory leaves that network's weights
// as they are, after one line.
void cacla_weights_load(cacla& learner);
// Saves both networks; true when both were written.
bool cacla_weights_save(cacla& learner);
