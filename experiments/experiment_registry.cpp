/*
 * Holds one table that ties a menu key or a name to the function that runs the experiment, and to
 * the files it reads and writes. Routines with different parameters fit the table's single
 * function pointer type through small template wrappers, which unpack the run context and pass on
 * what the routine asks for. Runs with figures of their own have handwritten functions instead,
 * which call the routine first and then note results in the run record. A caller looks an entry up
 * by key or name and calls its run pointer; the Markdown listing is built from the same entries.
 */
#include "experiments/experiment_registry.h"

#include "rl/cacla_setup.h"
#include "experiments/replay/replay_program.h"
#include "experiments/reservoirs/esn_experiments.h"
#include "experiments/perceptrons/classifier_run.h"
#include "experiments/perceptrons/hidden_size_sweep.h"
#include "experiments/preparation/prepare_commands.h"
#include "experiments/records/run_record.h"
#include "experiments/scenes/scene_classifier.h"
#include "experiments/scenes/scene_experiments.h"
#include "numerics/workspace_files.h"
#include "rl/cacla_runs.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {
// A key's routine as a registry entry: no arguments, nothing to report.
template <void (*routine)()>
int key_routine(const run_context&, run_record&, const experiment_arguments&) {
  // A void routine has no status to pass on, so the entry gives 0 whenever the routine returns.
  // The overloads of key_routine share one name: the signature of the routine named in the table
  // selects the wrapper, so changing a routine's parameters to another supported set needs no
  // change in the table.
  routine();
  return 0;
}

// A key's routine that notes figures.
template <void (*routine)(run_record&)>
int key_routine(const run_context&, run_record& record, const experiment_arguments&) {
  // The record is the caller's own, passed by reference, so what the routine notes is still there
  // after it returns.
  routine(record);
  return 0;
}

// A key's routine that draws random numbers.
template <void (*routine)(random_source&)>
int key_routine(const run_context& context, run_record&, const experiment_arguments&) {
  // The context is const, but its random member is a reference, so the routine still advances the
  // session's one sequence. Copying the source here would make successive keys repeat the same
  // draws.
  routine(context.random);
  return 0;
}

// A key's routine that draws random numbers and notes figures.
template <void (*routine)(random_source&, run_record&)>
int key_routine(const run_context& context, run_record& record, const experiment_arguments&) {
  routine(context.random, record);
  return 0;
}

// A key's routine that drives the robot and keeps the typed scene.
template <void (*routine)(link_backend&, scene_session&)>
int scene_routine(const run_context& context, run_record&, const experiment_arguments&) {
  // The scene member is mutable, which lets a const context hand it out for writing. It has to be
  // the context's own session and not a copy, since the typed-query key works on what the
  // typed-scene key left there.
  routine(context.backend, context.scene);
  return 0;
}

// The same, noting figures.
template <void (*routine)(link_backend&, scene_session&, run_record&)>
int scene_routine(const run_context& context, run_record& record, const experiment_arguments&) {
  routine(context.backend, context.scene, record);
  return 0;
}

// The same, drawing random numbers and noting figures.
template <void (*routine)(link_backend&, random_source&, scene_session&, run_record&)>
int scene_routine(const run_context& context, run_record& record, const experiment_arguments&) {
  // Template matching is exact about parameter order: a routine must take backend, random source,
  // session and record in this order, or no wrapper fits and the table does not compile.
  routine(context.backend, context.random, context.scene, record);
  return 0;
}

// A preparation step: what it needs comes in its arguments.
template <int (*step)(const experiment_arguments&)>
int prepare_step(const run_context&, run_record&, const experiment_arguments& args) {
  // Unlike the wrappers for void routines, this one hands the step's own status back, so 1 for a
  // failure and 2 for bad usage reach the program that ran it.
  return step(args);
}

// The same, noting figures.
template <int (*step)(const experiment_arguments&, run_record&)>
int prepare_step(const run_context&, run_record& record, const experiment_arguments& args) {
  return step(args, record);
}

// The same, drawing random numbers (seeded by its --seed).
template <int (*step)(random_source&, const experiment_arguments&)>
int prepare_step(const run_context& context, run_record&, const experiment_arguments& args) {
  return step(context.random, args);
}

// The same, drawing random numbers and noting figures. A step that wants the record but no random
// numbers goes through the overload without the random source.
template <int (*step)(random_source&, const experiment_arguments&, run_record&)>
int prepare_step(const run_context& context, run_record& record, const experiment_arguments& args) {
  return step(context.random, args, record);
}

// The learner's keys record the settings they ran with; settings that
// were refused (one line said why) make the run fail.
template <void (*routine)(cacla&)>
int cacla_routine(const run_context& context, run_record& record, const experiment_arguments&) {
  // The address of this local goes to cacla_run, and its contents are recorded only after that
  // call has returned true. On a refusal the function returns 1 first, so the record gets no
  // learner figure.
  cacla_settings used;
  if (!cacla_run(context.backend, context.random, context.learner, routine, &used)) return 1;
  record.figure("learner", cacla_settings_to_json(used));
  return 0;
}

// Counts what std::getline delivers: "a\nb" and "a\nb\n" both give 2, and blank lines count too. A
// file that cannot be opened gives 0, the same as an empty one.
std::size_t line_count(const char* path) {
  std::ifstream in(path);
  std::size_t n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

// The episodes' "action location reward" as the reward file holds them
// (the sum written with six decimals), so that a record says what its
// file says.
nlohmann::json episode_rewards(const std::vector<arm_episode_record>& episodes) {
  // Starting from an explicit array makes a run without episodes report [] where a default json
  // value would be null.
  nlohmann::json rewards = nlohmann::json::array();
  for (const arm_episode_record& e : episodes) {
    char written[64];
    // Formatting and parsing back rounds the sum just as the text file does: 0.12345678 is written
    // as "0.123457" and recorded as 0.123457. Storing reward_sum directly would give a record that
    // differs from its file in the later digits.
    std::snprintf(written, sizeof written, "%f", e.reward_sum);
    // The braces make one nested array per episode, so the result has the form [[action, location,
    // reward], ...] in episode order.
    rewards.push_back({index_of(e.command.action), index_of(e.command.location), std::strtod(written, nullptr)});
  }
  return rewards;
}

// The figures read back from files come only from files this run wrote: a
// run that did not publish must not report what an earlier one left.
int collect_scenes(const run_context& context, run_record& record, const experiment_arguments&) {
  // Collection has to come first: record.wrote can only answer for this run once the files have
  // been published.
  collect_scene_data(context.backend);
  // Each line counts as one sample, so 36 layouts with 6 queries each would give 216.
  if (record.wrote(top_command_desc_file)) record.figure("samples", line_count(top_command_desc_file));
  return 0;
}

// Trains the learner and notes its settings, the episodes and the number of logged steps. The
// settings are noted whenever the learner ran; the other figures depend on the files this run
// published.
int cacla_training(const run_context& context, run_record& record, const experiment_arguments&) {
  cacla_settings used;
  std::vector<arm_episode_record> episodes;
  // The lambda adapts the two-argument training function to the one-argument routine cacla_run
  // expects. It captures episodes by reference, so the vector must outlive the call; it is read
  // only after cacla_run has returned.
  if (!cacla_run(context.backend, context.random, context.learner, [&](cacla& learner) { cacla_train_noting(learner, episodes); },
                 &used))
    return 1;
  record.figure("learner", cacla_settings_to_json(used));
  // The rewards come from memory, not from the file, yet they are held back unless the reward file
  // was written, so that the record never lists episodes its file does not have.
  if (record.wrote(m2_rewardc_file)) {
    record.figure("episode_rewards", episode_rewards(episodes));
    // The learning steps of each recorded episode, in the order of episode_rewards.
    std::vector<int> steps;
    // Entry i of this list belongs to entry i of episode_rewards, as both walk the same vector in
    // the same order. Filtering or sorting one of them would break that pairing.
    for (const arm_episode_record& e : episodes) steps.push_back(e.steps);
    record.figure("episode_steps", steps);
  }
  // Tested apart from the reward file because the count is read from this file: an old one left in
  // the directory would otherwise be counted as this run's.
  if (record.wrote(top_critic_input_file)) record.figure("logged_steps", line_count(top_critic_input_file));
  return 0;
}

// Replays the learnt actions and notes settings and rewards as training does, with the same rule
// that nothing is noted about a file this run did not write. In place of step counts it adds the
// touch results.
int cacla_replay(const run_context& context, run_record& record, const experiment_arguments&) {
  cacla_settings used;
  std::vector<arm_episode_record> episodes;
  if (!cacla_run(context.backend, context.random, context.learner, [&](cacla& learner) { cacla_test_noting(learner, episodes); },
                 &used))
    return 1;
  record.figure("learner", cacla_settings_to_json(used));
  if (record.wrote(m2_reward_file)) {
    record.figure("episode_rewards", episode_rewards(episodes));
    // Per touch location (left, middle, right): whether the index
    // fingertip's skin met the target before it moved, which the reward
    // sums do not tell.
    if (episodes.size() == replay_commands) {
      // The size test above protects the fixed indices below: a replay cut short could hold fewer
      // than six episodes, and operator[] does not check its range. In that case the figure is
      // left out and the rewards are still noted.
      nlohmann::json touches = nlohmann::json::array();
      // Takes episodes 3, 4 and 5 as the touches at left, middle and right. This depends on the
      // replay running the three locations of one action before those of the next, so a change in
      // that order must be carried over here.
      for (int l = 0; l < 3; ++l) touches.push_back(episodes[3 + l].touched);
      record.figure("light_touches", touches);
    }
  }
  return 0;
}

// Appends one cell, opening it with its separator and leaving it unclosed; the next cell or the
// end of the row closes it. Paths "a" and "b" add " | `a`, `b`", and an empty list adds just " |",
// which keeps the column count right.
void table_cell(std::string& row, const std::vector<std::string>& paths) {
  row += " |";
  for (std::size_t i = 0; i < paths.size(); ++i) row += (i ? ", `" : " `") + paths[i] + "`";
}
}  // namespace

// Entries are filled by position, so their values must follow the member order of experiment. Keys
// stop after the run pointer and get nullptr for help, usage and program; replay-film spells out
// two nullptrs to reach its program name. Both lookups return the first match, so a repeated key
// or name would hide the later entry.
const std::vector<experiment>& experiments() {
  // A function-local static is built on the first call and then lives until the program ends. That
  // is why the lookups below may return pointers into it: the vector is const, so its elements do
  // not move.
  static const std::vector<experiment> table = {
      {'g', "collect-scenes", "scene data collection: 36 layouts x 6 queries", {top_table_picture},
       {top_input_file, top_desired_file, top_command_desc_file}, collect_scenes},
      {'o', "typed-scene", "builds a typed scene (type a code after the key)", {top_table_picture}, {},
       scene_routine<scene_interactive>},
      {'c', "typed-query", "answers a typed query about the last typed scene", {top_save_dir, top_table_picture}, {},
       scene_routine<scene_with_mlp>},
      {'r', "reset-classifier", "writes a fresh scene classifier", {}, scene_weight_set().targets,
       key_routine<mlp_reset>},
      {'t', "evaluate-classifier", "evaluates the scene classifier", {top_input_file, top_desired_file, top_save_dir},
       {m1_error_file, top_test_out_max_file, lang_lang_hidden_1_file, lang_lang_desired_1_file},
       key_routine<mlp_m1>},
      {'7', "perceptron-scene-codes", "perceptron on scene codes",
       {experimental_input_file, experimental_desired_file},
       {experimental_error_file, experimental_test_out_max_file, experimental_save_dir},
       key_routine<mlp_experimental>},
      {'w', "perceptron-words", "perceptron from hidden representations to query words",
       {lang_hidden_1_file, lang_desired_1_file}, {lang_error_file, lang_test_out_max_file, lang_save_dir},
       key_routine<mlp_lang>},
      {'a', "fit-actor", "offline fits of the actor, per hidden size",
       {critic_5905_actor_input_file, critic_5905_actor_desired_file}, {critic_5905_error_actor_file},
       key_routine<train_actor_offline>},
      {'p', "fit-critic", "offline fits of the critic, per hidden size",
       {critic_5905_critic_input_file, critic_5905_critic_desired_file}, {critic_5905_error_critic_file},
       key_routine<train_critic_offline>},
      {'1', "esn-words", "echo state network from scene representations to query words",
       {lang_lang_hidden_1_file, lang_lang_desired_1_file}, {lang_out_1_file, lang_des_1_file},
       key_routine<esn_lang_1>},
      {'3', "esn-actions", "echo state network from the actor's activity to actions",
       {lang_lang_hidden_3_file, lang_lang_desired_3_file}, {lang_out_3_file, lang_des_3_file},
       key_routine<esn_lang_3>},
      {'9', "esn-location", "echo state network from scene inputs to the answering location",
       {top_input_file, top_desired_file}, {esn_lingv_test_out_file, top_test_out_max_file}, key_routine<esn_lingv>},
      {'5', "esn-actions-scenes", "echo state network over the actor's activity and the scenes",
       {lang_dir, esn_dir}, {lang_out_max_randstart_file, lang_des_max_randstart_file},
       key_routine<esn_lang_randstart>},
      {'l', "cacla-train", "CACLA training (300 episodes)", {cacla_dir},
       {cacla_dir, m2_rewardc_file, top_critic_input_file, top_critic_desired_file, top_actor_input_file,
        top_actor_desired_file},
       cacla_training},
      {'m', "cacla-replay", "replays the learnt actions (9 episodes)", {cacla_dir}, {m2_reward_file},
       cacla_replay},
      {'h', "cacla-record", "replays and records the actor's hidden activity", {cacla_dir},
       {lang_lang_hidden_3_randstart_file, lang_lang_desired_3_randstart_file}, cacla_routine<cacla_lang>},
      {'\0', "workspace", "creates a working directory with every data directory and table.png", {},
       {"DIR/", "DIR/table.png"}, prepare_step<prepare_workspace>, prepare_workspace_help, &prepare_workspace_usage},
      {'\0', "scene-classifier", "trains the scene classifier in save/ on input.txt and desired.txt",
       {top_input_file, top_desired_file}, scene_weight_set().targets, prepare_step<prepare_scene_classifier>, prepare_scene_classifier_help, &prepare_scene_classifier_usage},
      {'\0', "experimental", "derives ./experimental/input.txt and desired.txt from the scene data set",
       {top_input_file, top_desired_file, top_command_desc_file}, {experimental_input_file, experimental_desired_file},
       prepare_step<prepare_experimental>, prepare_experimental_help, &prepare_experimental_usage},
      {'\0', "lang-hidden", "derives ./lang/hidden_1.txt and desired_1.txt from the scene representations",
       {lang_lang_hidden_1_file, lang_lang_desired_1_file}, {lang_hidden_1_file, lang_desired_1_file},
       prepare_step<prepare_lang_hidden>, prepare_lang_hidden_help, &prepare_lang_hidden_usage},
      {'\0', "action-sequences", "copies the recorded action data set to ./lang/ for keys 3 and 5",
       {lang_lang_hidden_3_randstart_file, lang_lang_desired_3_randstart_file, top_desired_file},
       {lang_lang_hidden_3_file, lang_lang_desired_3_file, lang_desired_file}, prepare_step<prepare_action_sequences>,
       prepare_action_sequences_help, &prepare_action_sequences_usage},
      {'\0', "critic-data", "turns the first 5905 CACLA steps into ./critic/5905/",
       {top_critic_input_file, top_critic_desired_file, top_actor_input_file, top_actor_desired_file},
       {critic_5905_critic_input_file, critic_5905_critic_desired_file, critic_5905_actor_input_file,
        critic_5905_actor_desired_file},
       prepare_step<prepare_critic_data>, prepare_critic_data_help, &prepare_critic_data_usage},
      {'\0', "esn-weights", "trains the echo state network that key 5 loads from ./esn/",
       {lang_lang_hidden_3_randstart_file, lang_lang_desired_3_randstart_file, lang_lang_hidden_1_file,
        lang_lang_desired_1_file, lang_desired_file},
       {esn_w_out_file, esn_w_in_file, esn_w_file, esn_w_fb_file}, prepare_step<prepare_esn_weights>,
       prepare_esn_weights_help, &prepare_esn_weights_usage},
      {'\0', "success-rate", "scores an output matrix after winner-take-all against its teacher", {"OUTPUT", "TEACHER"},
       {}, prepare_step<prepare_success_rate>, prepare_success_rate_help, &prepare_success_rate_usage},
      {'\0', "arm-oracle", "the arm's yardstick: best reachable postures and a perfect actor's episodes",
       {cacla_dir}, {}, prepare_step<prepare_arm_oracle>, prepare_arm_oracle_help, &prepare_arm_oracle_usage},
      {'\0', "replay-film", "films the nine replay episodes on the built-in world (groundlab-replay)", {cacla_dir},
       {"replay/"}, replay_program, nullptr, nullptr, "groundlab-replay"},
  };
  return table;
}

const experiment* experiment_by_key(char key) {
  // Preparation steps share '\0' as their key. Without this test a lookup of '\0' would match the
  // first of them, "workspace", instead of finding nothing.
  if (key == '\0') return nullptr;
  for (const experiment& e : experiments())
    if (e.key == key) return &e;
  return nullptr;
}

// Searches keys and preparation steps alike, so "esn-words" finds the entry of key 1. The
// comparison is by content, exact and case-sensitive; abbreviations find nothing.
const experiment* experiment_by_name(const std::string& name) {
  for (const experiment& e : experiments())
    if (name == e.name) return &e;
  return nullptr;
}

// An entry without a key still gets its empty first cell. For "workspace", which also reads
// nothing, the row becomes "| | `workspace` | | `DIR/`, `DIR/table.png` |".
std::string experiment_table() {
  std::string table = "| key | name | reads | writes |\n|---|---|---|---|\n";
  for (const experiment& e : experiments()) {
    std::string row = "|";
    // The std::string is needed here: adding a char to a plain literal would move the pointer
    // instead of appending the character.
    if (e.key) row += std::string(" `") + e.key + "`";
    row += std::string(" | `") + e.name + "`";
    table_cell(row, e.reads);
    table_cell(row, e.writes);
    // Closes the cell that the second table_cell call left open and ends the row.
    table += row + " |\n";
  }
  return table;
}
