// The steps of the research pipeline, in order, each with the row it adds
// to results.md. A step is one registered experiment run in its own process
// (or, without an experiment, a row summing up earlier steps).
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

struct pipeline_settings {
  std::uint32_t seed = 1;
  int cacla_runs = 5;              // runs of key l, 300 episodes each
  std::string scene = "csbrgb";    // typed after key o
  std::string query = "cyl";       // typed after key c
  std::string learner;             // the --learner file the learner's steps get (absolute); empty: none
};

// What a row's figure is made from: the record of its own step (null for a
// summary row) and the records of every step so far, in order.
struct pipeline_view {
  const nlohmann::json& record;
  const std::vector<nlohmann::json>& records;
  const pipeline_settings& settings;
};

struct pipeline_step {
  std::string label;       // shown while it runs; names its log
  std::string experiment;  // a registered name; empty for a summary row
  std::vector<std::string> arguments;  // preparation steps: after the name
  std::string typed;       // keys o and c: the word typed after the key
  std::uint32_t seed = 0;
  std::string row;         // the row's title in results.md
  // The row's figure; an empty text means the step failed to give one.
  std::string (*figure)(const pipeline_view&) = nullptr;
  char summary_key = '\0';  // a summary row: the key it sums up
};

std::vector<pipeline_step> pipeline_steps(const pipeline_settings& settings);
