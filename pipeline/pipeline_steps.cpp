/*
 * Lays out the pipeline as one flat list of steps and gives each the function that turns JSON
 * records into its line of text. Control enters through pipeline_steps, whose small lambdas append
 * the steps and share one seed counter, so the place of a call decides the seed of that step and
 * shifts the later ones. The figure functions are plain pointers called afterwards with a
 * pipeline_view: they read the step's own record, or the list of records where a row depends on
 * earlier steps. A missing key or a wrong JSON type throws, while an empty text says that no
 * figure could be made.
 */
#include "pipeline/pipeline_steps.h"

#include "numerics/workspace_files.h"
#include "task/arm_command.h"

#include <nlohmann/json.hpp>
#include <cstdio>
#include <string_view>

namespace {
using json = nlohmann::json;

// The values pass through C varargs unchecked, so each must match its conversion exactly: %zu for
// a size_t, %lld for a long long, %d for an int. A result longer than 511 characters is cut; the
// loops below append pieces to a std::string, which has no such limit.
std::string format(const char* pattern, auto... values) {
  char text[512];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

const json& figures(const pipeline_view& v) { return v.record.at("figures"); }

// The path is the JSON key, so it must be the same text the step recorded. A shape of [120, 42]
// gives "120 x 42".
std::string shape_of(const pipeline_view& v, const std::string& path) {
  const json& s = figures(v).at("shapes").at(path);
  return format("%d x %d", s.at(0).get<int>(), s.at(1).get<int>());
}

std::string success_pair(const pipeline_view& v) {
  return format("test %f, training %f", figures(v).at("test_success").get<double>(),
                figures(v).at("training_success").get<double>());
}

std::string success_after_winner(const pipeline_view& v) {
  return format("success %f (winner-take-all)", figures(v).at("success").get<double>());
}

// 64800 as "64,800".
std::string with_thousands(long long n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left, this one included, are a multiple of three: in 64800
    // that is i = 2, with three left. For 123456 it also holds at i = 0, and the test on i keeps
    // out a leading comma.
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Takes nothing from the record, so the text is never empty and this row cannot fail for want of a
// figure.
std::string workspace_figure(const pipeline_view&) { return "data directories, table.png"; }
std::string scenes_figure(const pipeline_view& v) {
  return format("%lld samples", figures(v).at("samples").get<long long>());
}
std::string classifier_training_figure(const pipeline_view& v) {
  const json& f = figures(v);
  return format("rate %g, %lld passes, training success %f, test success %f", f.at("rate").get<double>(),
                f.at("passes").get<long long>(), f.at("training_success").get<double>(),
                f.at("test_success").get<double>());
}
std::string experimental_figure(const pipeline_view& v) { return shape_of(v, experimental_input_file); }
std::string lang_hidden_figure(const pipeline_view& v) { return shape_of(v, lang_hidden_1_file); }
std::string cacla_run_figure(const pipeline_view& v) {
  return format("%zu episodes, %lld steps", figures(v).at("episode_rewards").size(),
                figures(v).at("logged_steps").get<long long>());
}

// Mean episode reward of the first and the last 100 training episodes of
// each action, over every training run so far.
std::string cacla_summary_figure(const pipeline_view& v) {
  // One list per action, filled in the order of the records, so that the front holds early
  // training and the back late training, across runs.
  std::vector<double> rewards[3];
  for (const json& r : v.records)
    if (r.is_object() && r.at("experiment") == "cacla-train")
      for (const json& e : r.at("figures").at("episode_rewards")) {
        const int action = e.at(0).get<int>();
        // An action outside 0 to 2 would index past the three lists; its episode is left out and
        // the row still gets a figure.
        if (action >= 0 && action < 3) rewards[action].push_back(e.at(2).get<double>());
      }
  std::string text;
  for (int a = 0; a < 3; ++a) {
    // Below 200 episodes the two windows overlap: n = 150 compares episodes 0 to 99 with 50 to
    // 149. Up to 100 both windows are the whole list and the means are equal.
    const std::size_t n = rewards[a].size(), k = n < 100 ? n : 100;
    double first = 0, last = 0;
    for (std::size_t i = 0; i < k; ++i) {
      first += rewards[a][i];
      last += rewards[a][n - k + i];
    }
    // k is 0 for an action without episodes; the test prints 0.00 where 0 / 0 would give NaN.
    text += format("%s%s %.2f -> %.2f (%zu episodes)", a ? "; " : "", arm_action_names[a], k ? first / k : 0.0,
                   k ? last / k : 0.0, n);
  }
  return text;
}

std::string replay_figure(const pipeline_view& v) {
  std::string text;
  for (const json& e : figures(v).at("episode_rewards")) {
    const int action = e.at(0).get<int>(), location = e.at(1).get<int>();
    // Both numbers index name tables, so a single one out of range gives up the whole row, not
    // just its episode.
    if (action < 0 || action > 2 || location < 0 || location > 2) return "";
    text += format("%s%s %s %.2f", text.empty() ? "" : ", ", arm_action_names[action], arm_location_names[location],
                   e.at(2).get<double>());
  }
  return text;
}

std::string replay_film_figure(const pipeline_view& v) {
  const json& f = figures(v);
  // The text below speaks of nine filmstrips and nine episodes, so any other count gives no
  // figure.
  if (f.at("episodes").size() != 9) return "";
  int touched = 0;
  for (const json& e : f.at("episodes")) touched += e.at(4).get<bool>() ? 1 : 0;
  return format("%zu pictures in replay/ (9 filmstrips, distance.png); skin touched in %d of 9 episodes",
                f.at("pictures").size(), touched);
}

std::string recording_figure(const pipeline_view& v) { return shape_of(v, lang_lang_hidden_3_randstart_file); }
std::string action_sequences_figure(const pipeline_view& v) {
  return shape_of(v, lang_lang_hidden_3_file) + ", " + shape_of(v, lang_lang_desired_3_file) + ", " +
         shape_of(v, lang_desired_file);
}
std::string esn_weights_figure(const pipeline_view& v) {
  return "trained on " + with_thousands(figures(v).at("training_steps").get<long long>()) + " steps";
}
std::string esn_randstart_figure(const pipeline_view& v) {
  return format("training %f", figures(v).at("training_success").get<double>());
}

// The steps logged by the last training run before this step.
std::string critic_data_figure(const pipeline_view& v) {
  // Each match overwrites the one before, which leaves the latest run's count and not a sum;
  // without a training record it stays 0.
  long long logged = 0;
  for (const json& r : v.records)
    if (r.is_object() && r.at("experiment") == "cacla-train") logged = r.at("figures").at("logged_steps");
  return format("first %lld of %lld logged steps", figures(v).at("steps").get<long long>(), logged);
}

std::string actor_fit_figure(const pipeline_view& v) {
  std::string text;
  int n = 0;
  for (const json& e : figures(v).at("errors_per_hidden_size")) {
    // The hidden size shown is the entry's place in the list, not a value read from it, so the
    // list must hold sizes 1, 2, 3 and so on in order. Two entries read like "nc 1: 0.2000 /
    // 0.3000, 2: 0.1000 / 0.2500".
    ++n;
    text += format("%s%d: %.4f / %.4f", n > 1 ? ", " : "nc ", n, e.at(1).get<double>(), e.at(2).get<double>());
  }
  return text + " (training / test error)";
}

std::string critic_fit_figure(const pipeline_view& v) {
  const json& fits = figures(v).at("errors_per_hidden_size");
  // An empty list has no element for fits[best] or fits.back() to refer to.
  if (fits.empty()) return "";
  // An entry holds hidden size, training error and test error. The strict comparison keeps the
  // earlier entry on a tie: test errors 0.30, 0.20, 0.20 leave best at 1.
  std::size_t best = 0;
  for (std::size_t i = 1; i < fits.size(); ++i)
    if (fits[i].at(2).get<double>() < fits[best].at(2).get<double>()) best = i;
  const json& last = fits.back();
  return format("best test error %.4f at nc %d (training %.4f); nc %d: %.4f / %.4f", fits[best].at(2).get<double>(),
                fits[best].at(0).get<int>(), fits[best].at(1).get<double>(), last.at(0).get<int>(),
                last.at(1).get<double>(), last.at(2).get<double>());
}

// The yardstick per action: greedy (key m's) and exploring (key l's).
std::string arm_oracle_figure(const pipeline_view& v) {
  std::string greedy, exploring;
  // The action names serve as JSON keys here, so renaming one makes at throw unless the recorded
  // key changes with it.
  for (const char* action : arm_action_names) {
    const json& a = figures(v).at(action);
    greedy += format("%s%s %.3f", greedy.empty() ? "greedy " : ", ", action, a.at("greedy").get<double>());
    exploring += format("%s%s %.3f", exploring.empty() ? "exploring " : ", ", action, a.at("exploring").get<double>());
  }
  return greedy + "; " + exploring + " (reward per step)";
}

std::string typed_scene_figure(const pipeline_view&) { return "built"; }

// The location the classifier answered and the one the typed scene holds
// the queried object at.
std::string typed_query_figure(const pipeline_view& v) {
  if (!figures(v).contains("answer_location")) return "";
  const int answer = figures(v).at("answer_location").get<int>();
  const std::string& scene = v.settings.scene;
  const std::string& query = v.settings.query;
  const char shape = query == "box" ? 'b' : query == "cyl" ? 'c' : query == "sph" ? 's' : '\0';
  // Characters 0 to 2 of the scene are matched against shape letters, 3 to 5 against a one-letter
  // query, both by location. In "csbrgb", "cyl" becomes 'c' and matches m = 0, while "g" matches
  // character 4, so m = 1. The loop does not stop at a match, so the last of several wins; with
  // none, -1 leads to the empty text.
  int truth = -1;
  for (int m = 0; m < 3; ++m)
    if (shape ? scene[m] == shape : std::string_view(scene).substr(m + 3, 1) == query) truth = m;
  if (answer < 0 || answer > 2 || truth < 0) return "";
  return format("%s (true: %s)", arm_location_names[answer], arm_location_names[truth]);
}
}  // namespace

// Rows that read v.records, the training summary and the critic data, must stay behind the
// training runs, because a view holds only the records made so far. Adding or removing a numbered
// step, or changing cacla_runs, shifts the seeds after it: with seed 1 the replay gets 19 after
// five training runs and 20 after six.
std::vector<pipeline_step> pipeline_steps(const pipeline_settings& s) {
  std::vector<pipeline_step> steps;
  // Step k (from 1) runs with seed + k + 2: install and build once led the
  // numbering, and keeping it keeps what a seed gives.
  std::uint32_t numbered = 0;
  // Counts up before use: with s.seed 1 the workspace gets 1 + 1 + 2 = 4 and the scene collection
  // 5. Numbered seeds thus start at s.seed + 3, which leaves s.seed + 1 to the arm yardstick.
  auto seed = [&] { return s.seed + ++numbered + 2; };
  auto key = [&](std::string label, std::string name, std::string row, auto figure, std::string typed = "") {
    steps.push_back({std::move(label), std::move(name), {}, std::move(typed), seed(), std::move(row), figure, '\0'});
  };
  // An unseeded step uses up a number too, though it gets no --seed argument. The seed is taken
  // once into step_seed, since a second call of seed() would give the field and the argument
  // different values.
  auto prepare = [&](std::string label, std::string name, std::string row, auto figure, bool seeded = false) {
    const std::uint32_t step_seed = seed();
    std::vector<std::string> args;
    if (seeded) args = {"--seed", std::to_string(step_seed)};
    steps.push_back({std::move(label), std::move(name), std::move(args), "", step_seed, std::move(row), figure, '\0'});
  };
  // A step run by a program of its own that draws no random numbers: it
  // takes no seed, so the steps after it keep theirs.
  auto program = [&](std::string label, std::string name, std::string row, auto figure) {
    steps.push_back({std::move(label), std::move(name), {}, "", 0, std::move(row), figure, '\0'});
  };
  // Takes no number from the counter, so a summary row can come or go without changing what the
  // other steps draw.
  auto summary = [&](char of_key, std::string row, auto figure) {
    steps.push_back({"", "", {}, "", 0, std::move(row), figure, of_key});
  };

  prepare("workspace", "workspace", "fresh workspace", workspace_figure);
  // Scenes, the scene classifier and the language experiments built on it.
  key("collect scenes", "collect-scenes", "scene data set", scenes_figure);
  prepare("train scene classifier", "scene-classifier", "scene classifier (groundlab-prepare)",
          classifier_training_figure, true);
  key("evaluate scene classifier", "evaluate-classifier", "scene classifier evaluation", success_pair);
  key("reservoir: scenes to words", "esn-words", "reservoir: scene representation to query word",
      success_after_winner);
  key("reservoir: scene to location", "esn-location", "reservoir: scene input to answering location", success_pair);
  prepare("derive experimental data", "experimental", "symbolic scene data set (groundlab-prepare)",
          experimental_figure);
  key("perceptron: symbolic scenes", "perceptron-scene-codes", "perceptron: symbolic scene to answering location",
      success_pair);
  prepare("derive language data", "lang-hidden", "language data set (groundlab-prepare)", lang_hidden_figure);
  key("perceptron: hidden to words", "perceptron-words", "perceptron: scene representation to query word",
      success_pair);
  // The arm: training runs, replay and recording.
  for (int run = 1; run <= s.cacla_runs; ++run)
    key("CACLA training run " + std::to_string(run) + "/" + std::to_string(s.cacla_runs), "cacla-train",
        "CACLA training run " + std::to_string(run), cacla_run_figure);
  // Must follow the loop: the figure averages the training records that exist when it is made.
  summary('l', "CACLA mean episode reward, first -> last 100 episodes per action", cacla_summary_figure);
  // The arm's yardstick under the settings just trained with. Its seed is
  // outside the numbering, so that the steps after it keep theirs.
  steps.push_back({"arm yardstick", "arm-oracle", {"--seed", std::to_string(s.seed + 1)}, "", s.seed + 1,
                   "arm yardstick (groundlab-prepare)", arm_oracle_figure, '\0'});
  key("CACLA replay", "cacla-replay", "CACLA replay: reward of the nine test episodes", replay_figure);
  program("film the replay", "replay-film", "CACLA replay filmed (groundlab-replay)", replay_film_figure);
  key("CACLA recording", "cacla-record", "actor activity recorded", recording_figure);
  prepare("copy action sequences", "action-sequences", "action data sets (groundlab-prepare)",
          action_sequences_figure);
  key("reservoir: activity to action", "esn-actions", "reservoir: actor activity to action", success_after_winner);
  prepare("train random-start reservoir", "esn-weights", "random-start reservoir (groundlab-prepare)",
          esn_weights_figure, true);
  key("reservoir: actions and scenes", "esn-actions-scenes", "reservoir: activity and scene to query word",
      esn_randstart_figure);
  prepare("critic data", "critic-data", "offline data sets (groundlab-prepare)", critic_data_figure);
  key("offline actor fits", "fit-actor", "offline actor fit, hidden 1 to 4", actor_fit_figure);
  key("offline critic fits", "fit-critic", "offline critic fit, hidden 5 to 70", critic_fit_figure);
  // A typed scene and a typed query.
  key("typed scene", "typed-scene", "typed scene \"" + s.scene + "\"", typed_scene_figure, s.scene);
  // The answer is checked against s.scene, so the typed scene step before it has to be given that
  // same text.
  key("typed query", "typed-query", "answer to \"" + s.query + "\" in \"" + s.scene + "\"", typed_query_figure,
      s.query);
  return steps;
}
