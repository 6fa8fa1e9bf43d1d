// Where the learner's two networks keep their weights between runs.
#pragma once

#include "numerics/output_set.h"
#include "numerics/workspace_files.h"
#include "rl/cacla.h"

// The weights' directories and their journal are in numerics/workspace_files.h.
// Each network has one hidden layer: two weight matrices.
inline constexpr std::size_t cacla_weight_matrices = 2;

// Loads both networks before anything else of a run is opened. A network
// whose directory does not exist, or holds none of its weight files, keeps
// its random weights after one notice. A directory that holds some of the
// files but misses one, a file that cannot be read (a link loop, a FIFO) or
// holds more or fewer numbers than its matrix under the run's settings, or a
// directory that is no directory (a dangling link included) or cannot be
// searched prints one line and returns false: the run must not start
// (nothing is written, no weights are taken).
bool cacla_weights_load(cacla& learner);

enum class weight_dir_state { none, complete, missing_file, damaged };

// Whether dir holds no weight file of a network, all of them, or some;
// `missing` names the first absent one. Only a directory that does not exist
// or holds none of the files means "no weights yet": a directory that is no
// directory or cannot be searched, or a name that cannot be looked up, is
// damaged (`why` says how). A weight name that exists as anything (a
// dangling link, a FIFO) counts as present, and its reading refuses it.
// A link to nothing in the directory's place is damaged too.
weight_dir_state weight_dir_inspect(const std::string& dir, std::string& missing, std::string& why);
// The one line (without "ERROR: ") that refuses a weight directory found
// damaged or missing a file by weight_dir_inspect; empty for one that holds
// none or all of its files.
std::string weight_dir_refusal(weight_dir_state state, const std::string& dir, const std::string& missing,
                               const std::string& why);
// Saves both networks and the learner's settings (cacla_settings_file) as
// one unit: a kill leaves the three from the same save. True when all were
// written.
bool cacla_weights_save(cacla& learner);
// The actor's and the critic's weight files, the set that a save replaces.
result_set cacla_weights_set();
