// Where the learner's two networks keep their weights between runs.
#pragma once

#include "numerics/output_set.h"
#include "rl/cacla.h"

inline constexpr const char* actor_weights_dir = "./cacla/actor/";
inline constexpr const char* critic_weights_dir = "./cacla/critic/";
// Lists the renames of a save in progress; a save killed half-way is
// completed from it before the weights are next read.
// Each network has one hidden layer: two weight matrices.
inline constexpr std::size_t cacla_weight_matrices = 2;
inline constexpr const char* cacla_weights_journal = "./cacla/weights.journal";

// Loads both networks before anything else of a run is opened. A network
// whose directory does not exist, or holds none of its weight files, keeps
// its random weights after one notice. A directory that holds some of the
// files but misses one, a file that cannot be read (a link loop, a FIFO) or
// holds more or fewer numbers than its matrix under the run's settings, or a
// directory that is no directory (a dangling link included) or cannot be
// searched prints one line and returns false: the run must not start
// (nothing is written, no weights are taken).
bool cacla_weights_load(cacla& learner);
// Saves both networks and the learner's settings (cacla_settings_file) as
// one unit: a kill leaves the three from the same save. True when all were
// written.
bool cacla_weights_save(cacla& learner);
// The actor's and the critic's weight files, the set that a save replaces.
result_set cacla_weights_set();
