// A study's summary between reading and writing: what the finished tasks'
// records say, per variant and against the first variant. Built from the
// records (summary_load), then written as JSON, Markdown and pictures.
#pragma once

#include "study/study_file.h"
#include "study/study_statistics.h"
#include "study/task_results.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What summary_load reads: per variant, its finished tasks' results.
struct variant_results {
  const study_variant* variant = nullptr;
  std::vector<std::uint32_t> seeds, failed;
  std::vector<task_results> tasks;  // of the finished seeds, in order
};

// One block of training episodes over the seeds: per action the spread of
// the mean reward per learning step (none where no seed has it).
struct learning_block {
  int block = 0;  // from 1
  std::array<std::optional<spread>, 3> actions;
};

// A measure beside its yardstick over the seeds: the variant's value, the
// yardstick's under the variant's settings, and the gap (value minus
// yardstick, seed by seed).
struct against_yardstick {
  spread value, yardstick, gap;
};

struct variant_summary {
  const study_variant* variant = nullptr;
  nlohmann::json learner;  // the effective settings, as the first finished task recorded them
  std::vector<std::uint32_t> seeds, failed;
  std::vector<std::pair<std::string, spread>> figures;  // in the order of the first finished seed's records
  std::vector<learning_block> learning;
  std::optional<std::uint32_t> median_seed;            // when a seed finished
  std::vector<std::string> filmstrips;                 // the median seed's, relative to the study's directory
  // Per action: key m's reward per step (mean of the locations) against the
  // greedy yardstick, and the last training block against the exploring
  // one; none where the records lack either.
  std::array<std::optional<against_yardstick>, 3> greedy, training;
  // Per action and location: key m's gap to the greedy yardstick.
  std::array<std::array<std::optional<spread>, 3>, 3> greedy_gap_at;
  // Filmed touch replays in which the skin touched and nothing moved, of
  // those filmed (none filmed: 0 of 0).
  int light_touches = 0, touch_replays = 0;
};

// A variant against the first on the last block both have.
struct comparison {
  struct cell {
    spread difference;
    double probability_of_improvement = 0;
  };
  const study_variant* variant = nullptr;
  const study_variant* against = nullptr;
  std::size_t block = 0;
  std::array<std::optional<cell>, 3> actions;
};

struct study_summary {
  const study* of = nullptr;
  std::size_t finished = 0, total = 0;  // tasks
  std::vector<variant_summary> variants;
  std::vector<comparison> comparisons;
};

// Reads the study kept in dir and its finished tasks' pipeline records (as
// their markers vouch for them); false with error set to one line when one
// cannot be read, or to a line per task whose marker does not prove it
// finished (its records changed since, say), naming the task.
bool summary_load(const std::string& dir, study& s, std::vector<variant_results>& variants, std::string& error);

// The summary of what was read.
study_summary summary_build(const study& s, const std::vector<variant_results>& variants);
