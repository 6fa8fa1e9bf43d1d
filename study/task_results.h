// What a study reads from one finished task: the records its pipeline left
// in results.jsonl, turned into named numbers and learning blocks.
#pragma once

#include "task/arm_command.h"

#include <nlohmann/json.hpp>

#include <array>
#include <string>
#include <utility>
#include <vector>

inline constexpr int learning_block_episodes = 300;

struct task_results {
  // "<experiment>.<figure>[.<part>...]" -> value, in the order of the
  // records. An experiment run more than once is named "<experiment>#k".
  std::vector<std::pair<std::string, double>> figures;
  // Per block of 300 training episodes (key l's records in order), the mean
  // reward per learning step of each action: the sum of the rewards of the
  // block's episodes of that action over the sum of their steps (NaN when
  // the block has none). Empty when l's records carry no step counts.
  std::vector<std::array<double, 3>> blocks;
  nlohmann::json learner;              // key l's effective settings, when its record carries them
  std::vector<std::string> pictures;   // the filmed replay's pictures, relative to the workspace
};

// Reads results.jsonl at path. Only numbers and true/false (as 1/0) are
// figures; file shapes, settings and key l's per-episode lists (summed up
// in blocks) are left out. A line that is no JSON object gives false with
// error naming the file and line.
bool task_results_read(const std::string& path, task_results& results, std::string& error);

// The same for the records' text; path names them in errors.
bool task_results_parse(const std::string& text, const std::string& path, task_results& results, std::string& error);
