/*
 * Writes the finished summary as JSON text, keeping the keys in the order of insertion. The top
 * level holds the study's name, its variants and the comparisons, each part built by a helper of
 * its own, and all spreads pass through figure_json or interval_json. Missing values appear in two
 * ways: null inside the learning blocks and comparisons, and an absent key for yardsticks and the
 * median seed. A reader of the file has to handle both.
 */
#include "study/summary_writers.h"

#include <cmath>

namespace {
using nlohmann::ordered_json;

ordered_json interval_json(const spread& s) { return ordered_json::array({s.lo, s.hi}); }

ordered_json figure_json(const spread& s) {
  ordered_json j;
  j["n"] = s.n;
  j["mean"] = s.mean;
  // JSON has no NaN, so the deviation of a single seed is written as null.
  j["sd"] = std::isnan(s.sd) ? ordered_json(nullptr) : ordered_json(s.sd);
  j["ci95"] = interval_json(s);
  return j;
}

ordered_json learning_json(const std::vector<learning_block>& learning) {
  ordered_json blocks = ordered_json::array();
  for (const learning_block& b : learning) {
    ordered_json block;
    block["block"] = b.block;
    for (int a = 0; a < 3; ++a) {
      ordered_json cell;
      // The cell is written even without a spread, so that each block has the same three actions
      // with the same two keys.
      cell["mean"] = b.actions[a] ? ordered_json(b.actions[a]->mean) : ordered_json(nullptr);
      cell["ci95"] = b.actions[a] ? interval_json(*b.actions[a]) : ordered_json(nullptr);
      block[arm_action_names[a]] = cell;
    }
    blocks.push_back(block);
  }
  return blocks;
}

// Per action the variant against its yardstick: value, yardstick and gap
// with their intervals; only where the records have both.
ordered_json yardstick_json(const variant_summary& v) {
  // Made an object from the start, so that empty() in variant_json tells whether anything was
  // added and the key is wanted.
  ordered_json out = ordered_json::object();
  for (int a = 0; a < 3; ++a) {
    ordered_json cell = ordered_json::object();
    for (const auto& [name, measure] : {std::pair{"greedy", &v.greedy[a]}, std::pair{"training", &v.training[a]}})
      if (*measure) {
        const against_yardstick& m = **measure;
        cell[name] = {{"value", figure_json(m.value)}, {"yardstick", figure_json(m.yardstick)},
                      {"gap", figure_json(m.gap)}};
      }
    if (!cell.empty()) out[arm_action_names[a]] = cell;
  }
  if (v.touch_replays) out["light_touches"] = {{"of", v.touch_replays}, {"count", v.light_touches}};
  return out;
}

ordered_json variant_json(const variant_summary& v) {
  ordered_json entry;
  entry["name"] = v.variant->name;
  entry["learner"] = ordered_json(v.learner);
  entry["seeds"] = v.seeds;
  entry["failed"] = v.failed;
  // An explicit object, as an untouched ordered_json would be written as null instead of {}.
  ordered_json figures = ordered_json::object();
  for (const auto& [name, f] : v.figures) figures[name] = figure_json(f);
  entry["figures"] = figures;
  entry["learning"] = learning_json(v.learning);
  const ordered_json yardstick = yardstick_json(v);
  if (!yardstick.empty()) entry["yardstick"] = yardstick;
  if (v.median_seed) {
    entry["median_seed"] = *v.median_seed;
    entry["filmstrips"] = v.filmstrips;
  }
  return entry;
}

ordered_json comparison_json(const comparison& c) {
  ordered_json j;
  j["variant"] = c.variant->name;
  j["against"] = c.against->name;
  j["block"] = c.block;
  for (int a = 0; a < 3; ++a) {
    // Stays null when either side has no value for the action; the action's key is written all the
    // same.
    ordered_json cell;
    if (c.actions[a]) {
      cell["difference"] = c.actions[a]->difference.mean;
      cell["ci95"] = interval_json(c.actions[a]->difference);
      cell["probability_of_improvement"] = c.actions[a]->probability_of_improvement;
    }
    j[arm_action_names[a]] = cell;
  }
  return j;
}
}  // namespace

std::string summary_json_text(const study_summary& summary) {
  ordered_json out;
  out["study"] = summary.of->name;
  // Set to an array first, so that a study without variants gives [] and not null.
  out["variants"] = ordered_json::array();
  for (const variant_summary& v : summary.variants) out["variants"].push_back(variant_json(v));
  ordered_json comparisons = ordered_json::array();
  for (const comparison& c : summary.comparisons) comparisons.push_back(comparison_json(c));
  out["comparisons"] = comparisons;
  return out.dump(2) + "\n";
}
