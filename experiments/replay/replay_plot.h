// The hand's distance to its target per step of the watched episodes: a
// table (one column per episode) and its gnuplot picture.
#pragma once

#include "experiments/replay/replay_film.h"

#include <string>
#include <vector>

// Writes the table to data_path and has gnuplot draw png_path from it; false
// (after one line) when either cannot be made.
bool plot_distances(const std::vector<watched_episode>& episodes, const std::string& data_path,
                    const std::string& png_path);
