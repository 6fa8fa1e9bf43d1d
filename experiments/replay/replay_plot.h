// The hand's distance to its target per step of the watched episodes: a
// table (one column per episode) and its gnuplot picture.
#pragma once

#include "experiments/replay/replay_film.h"

#include <string>
#include <vector>

// The table (one row per step) into table and gnuplot's picture of it into
// png; false with error set when gnuplot gives no complete picture.
bool plot_distances(const std::vector<watched_episode>& episodes, const std::string& png_name, std::string& table,
                    std::string& png, std::string& error);
