/*
 * Turns a results log, one JSON run record per line, into flat named figures, picture names, the
 * learner's settings and learning blocks. task_results_parse first checks and counts the records,
 * then walks them again: figures go through flatten_figure, which uses a known entry layout where
 * it fits and plain nested names elsewhere, while the episodes of training runs are gathered
 * across records for add_blocks. The caller's results are replaced only when the whole text has
 * been accepted.
 */
#include "study/task_results.h"

#include "numerics/vector_helpers.h"

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace {
using json = nlohmann::json;

// Lists whose entries describe one command or one network each: the entry is
// named by its leading identifiers and its other values by these names
// (empty: an identifier, not a figure).
struct entry_layout {
  const char* figure;
  std::vector<const char*> parts;
  bool by_command;  // named "<action>-<location>" from the first two values
};
const entry_layout layouts[] = {
    {"episode_rewards", {"", "", "reward"}, true},
    {"episodes", {"", "", "reward", "distance", "touched", "moved"}, true},
    {"errors_per_hidden_size", {"", "training", "test"}, false},
};

// Strings and nulls match neither test and add no figure.
void add_leaf(const std::string& name, const json& value, task_results& out) {
  if (value.is_boolean()) out.figures.emplace_back(name, value.get<bool>() ? 1.0 : 0.0);
  else if (value.is_number()) out.figures.emplace_back(name, value.get<double>());
}

// Joins keys and array positions with dots: {"a": [4, 7]} under x gives x.a.0 = 4 and x.a.1 = 7.
// Empty lists and objects add nothing.
void flatten(const std::string& name, const json& value, task_results& out) {
  if (value.is_object()) {
    for (const auto& [key, v] : value.items()) flatten(name + "." + key, v, out);
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) flatten(name + "." + std::to_string(i), value[i], out);
  } else {
    add_leaf(name, value, out);
  }
}

// An entry of a listed layout, or false when it does not fit the layout.
bool flatten_entry(const std::string& name, const entry_layout& layout, const json& entry, task_results& out) {
  // The refusals all come before the first figure is added, so after false the caller can flatten
  // the entry without doubling anything.
  if (!entry.is_array() || entry.size() != layout.parts.size() || !entry[0].is_number_integer()) return false;
  std::string label;
  if (layout.by_command) {
    if (!entry[1].is_number_integer()) return false;
    const int a = entry[0].get<int>(), l = entry[1].get<int>();
    if (a < 0 || a > 2 || l < 0 || l > 2) return false;
    label = std::string(arm_action_names[a]) + "-" + location_name(l);
  } else {
    label = "nc" + std::to_string(entry[0].get<long long>());
  }
  for (std::size_t i = 0; i < entry.size(); ++i) {
    if (!*layout.parts[i]) continue;
    const std::string part = name + "." + label + "." + layout.parts[i];
    // The filmed episode names the objects that moved ("none", "cyl,box"):
    // as a figure, whether any did.
    if (std::string(layout.parts[i]) == "moved" && entry[i].is_string()) add_leaf(part, entry[i] != "none", out);
    else flatten(part, entry[i], out);
  }
  return true;
}

void flatten_figure(const std::string& name, const std::string& figure, const json& value, task_results& out) {
  for (const entry_layout& layout : layouts)
    if (figure == layout.figure && value.is_array()) {
      bool fits = true;
      // One entry of the wrong length sends the whole figure to plain flattening; with the lengths
      // right, a bad identifier sends only its own entry there.
      for (const json& entry : value) fits = fits && entry.is_array() && entry.size() == layout.parts.size();
      if (!fits) break;
      for (const json& entry : value)
        if (!flatten_entry(name, layout, entry, out)) flatten(name, entry, out);
      return;
    }
  flatten(name, value, out);
}

// Gives the reward per step of each action over consecutive blocks of episodes. A last block that
// is not full is left out.
void add_blocks(const std::vector<std::array<double, 3>>& episodes, task_results& out) {
  // episodes: action, reward sum, steps
  for (std::size_t first = 0; first + learning_block_episodes <= episodes.size(); first += learning_block_episodes) {
    double rewards[3] = {0, 0, 0}, steps[3] = {0, 0, 0};
    for (std::size_t i = first; i < first + learning_block_episodes; ++i) {
      // A valid index, because task_results_parse admits only actions 0 to 2.
      const int a = static_cast<int>(episodes[i][0]);
      rewards[a] += episodes[i][1];
      steps[a] += episodes[i][2];
    }
    std::array<double, 3> block;
    // Sums are divided, not ratios averaged: rewards 10 and 20 over 20 and 100 steps give 30 / 120
    // = 0.25. An action without steps gets NaN, so that it is not taken for a reward of 0.
    for (int a = 0; a < 3; ++a) block[a] = steps[a] > 0 ? rewards[a] / steps[a] : std::nan("");
    out.blocks.push_back(block);
  }
}
}  // namespace

bool task_results_read(const std::string& path, task_results& results, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return task_results_parse(text.str(), path, results, error);
}

bool task_results_parse(const std::string& text, const std::string& path, task_results& results, std::string& error) {
  std::istringstream in(text);
  std::vector<json> records;
  std::map<std::string, int> runs;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    // Blank lines count too, so the number in an error matches the line in the text.
    ++number;
    if (line.empty()) continue;
    json r = json::parse(line, nullptr, false);
    if (r.is_discarded() || !r.is_object() || !r.contains("experiment") || !r["experiment"].is_string() ||
        !r.contains("figures") || !r["figures"].is_object()) {
      error = path + ": line " + std::to_string(number) + " is not a run record";
      return false;
    }
    ++runs[r["experiment"].get<std::string>()];
    records.push_back(std::move(r));
  }

  task_results out;
  std::map<std::string, int> seen;
  std::vector<std::array<double, 3>> episodes;
  bool steps_known = true;
  for (const json& r : records) {
    const std::string experiment = r["experiment"].get<std::string>();
    const int k = ++seen[experiment];
    // Needs the totals of the first pass: a single run of x stays "x", two become "x#1" and "x#2".
    const std::string name = runs[experiment] > 1 ? experiment + "#" + std::to_string(k) : experiment;
    const json& figures = r["figures"];
    const bool training = experiment == "cacla-train";
    for (const auto& [figure, value] : figures.items()) {
      if (figure == "shapes" || figure == "learner" || figure == "pictures") continue;
      // These lists feed the learning blocks below instead of giving figures for each episode.
      if (training && (figure == "episode_rewards" || figure == "episode_steps")) continue;
      flatten_figure(name + "." + figure, figure, value, out);
    }
    if (figures.contains("pictures") && figures["pictures"].is_array())
      for (const json& p : figures["pictures"])
        if (p.is_string()) out.pictures.push_back(p.get<std::string>());
    if (!training) continue;
    // The first training run that holds a learner sets it; later ones do not replace it.
    if (figures.contains("learner") && out.learner.is_null()) out.learner = figures["learner"];
    const json& rewards = figures.value("episode_rewards", json::array());
    const json& steps = figures.value("episode_steps", json());
    if (!steps.is_array() || steps.size() != rewards.size()) {
      // One training run without a step count per episode drops the blocks of the whole text:
      // blocks run on across records, and a gap would shift the later ones.
      steps_known = false;
      continue;
    }
    for (std::size_t i = 0; i < rewards.size(); ++i) {
      const json& e = rewards[i];
      if (!e.is_array() || e.size() < 3 || !e[0].is_number_integer() || !e[2].is_number() ||
          !steps[i].is_number()) {
        error = path + ": a cacla-train record holds an episode that is not [action, location, reward]";
        return false;
      }
      const int action = e[0].get<int>();
      if (action < 0 || action > 2) {
        error = path + ": a cacla-train record holds an episode of action " + std::to_string(action);
        return false;
      }
      episodes.push_back({static_cast<double>(action), e[2].get<double>(), steps[i].get<double>()});
    }
  }
  if (steps_known) add_blocks(episodes, out);
  results = std::move(out);
  return true;
}
