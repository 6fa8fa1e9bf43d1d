// A study: seeds x variants of the learner's settings, each pair a task
// that runs the whole pipeline in a workspace of its own. Read from a JSON
// file:
//   {"name": "...", "seeds": [7, 11], "pipeline": {"cacla_runs": 20},
//    "variants": {"written": {}, "td": {"actor_update": "td-error"}}}
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

struct study_variant {
  std::string name;
  nlohmann::json overrides;  // as written in the study file
  nlohmann::json learner;    // the effective settings (defaults with the overrides)
};

struct study {
  std::string name;
  std::vector<std::uint32_t> seeds;
  std::vector<std::string> pipeline_args;  // the "pipeline" object as options of run --pipeline
  std::vector<study_variant> variants;     // in the order of the file; the first is the baseline
  std::string text;                        // the file as read, kept in the study's directory
};

// One (variant, seed) pair. Tasks are numbered variant by variant, seeds in
// the order of the file within each.
struct study_task {
  int index = 0;
  const study_variant* variant = nullptr;
  std::uint32_t seed = 0;
};

// Parses a study file's text; label names it in errors. On a bad file gives
// false with error set to one line "label: what is wrong".
bool study_parse(const std::string& text, const std::string& label, study& s, std::string& error);

// Reads and parses the file at path.
bool study_read(const std::string& path, study& s, std::string& error);

std::vector<study_task> study_tasks(const study& s);
