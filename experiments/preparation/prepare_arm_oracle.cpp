// groundlab-prepare arm-oracle: the yardstick of the learner's arm under the
// settings in force, as figures of its record.
#include "experiments/preparation/prepare_commands.h"
#include "experiments/preparation/prepare_options.h"
#include "experiments/records/run_record.h"
#include "numerics/failure_line.h"
#include "task/arm_command.h"
#include "rl/arm_oracle.h"
#include "rl/cacla_setup.h"

#include <nlohmann/json.hpp>

#include <cstdio>

const char* const prepare_arm_oracle_help =
    "usage: groundlab-prepare arm-oracle [--seed N] [--learner FILE] [--episodes N]\n"
    "\n"
    "What the learner's arm can reach, under the learner settings in force (those\n"
    "stored in ./cacla/settings.json, with FILE's over them): for each action\n"
    "(point, touch, push) and table location, in a built-in world of its own,\n"
    "  posture    the reward at the best posture the arm reaches from home without\n"
    "             moving anything it must not (a grid over the first four joints at\n"
    "             5 degrees, refined twice, the best candidates tried in the world);\n"
    "  greedy     the reward per step of a perfect actor heading for that posture\n"
    "             through the learner's step rules, over the replay's 100 steps\n"
    "             (the yardstick of key m);\n"
    "  exploring  the same over N training episodes (default 4) with the\n"
    "             learner's exploration, budget and early end (the yardstick of\n"
    "             key l's training reward), drawing on the random source seeded by\n"
    "             --seed;\n"
    "and the hand-to-target distance at the end of those episodes. Writes no file:\n"
    "the figures go to the record in results.jsonl.\n";

// The bounds 1 and 1000 apply to a given --episodes; the default of 4 is supplied where the option
// is read.
const prepare_usage prepare_arm_oracle_usage = {
    {prepare_seed_option, {"--learner"}, {"--episodes", prepare_value::kind::whole, 1, 1000}}, {}};

// Settles the learner settings first, then runs the oracle and reports each case twice: as a
// printed line and as figures in the record. Status 2 means the --learner file could not be read,
// 1 that no usable settings came out of it and the stored ones.
int prepare_arm_oracle(random_source& random, const prepare_arguments& args, run_record& record) {
  const char* name = "arm-oracle";
  prepare_options options;
  if (!prepare_start(name, prepare_arm_oracle_usage, prepare_arm_oracle_help, args, options)) return 0;
  // Must come before arm_oracle_run, which draws on this random source; seeding later would leave
  // the exploring figures independent of --seed.
  prepare_seed(options, random);
  const long long episodes = options.whole("--episodes", 4);
  std::string error;
  // Without --learner this stays as constructed, and the settings below are worked out with no
  // overrides from a file.
  learner_file learner;
  if (options.given("--learner")) {
    learner.path = options.text("--learner");
    if (!cacla_settings_read(learner.path, learner.overrides, error)) {
      failure_line("arm-oracle: %s\n", error.c_str());
      return 2;
    }
  }
  cacla_settings settings;
  if (!cacla_run_settings(learner, settings, error)) {
    failure_line("arm-oracle: %s\n", error.c_str());
    return 1;
  }

  // The cast to int loses nothing, since the usage limits the count to 1000.
  const std::vector<arm_oracle_case> cases = arm_oracle_run(random, settings, static_cast<int>(episodes));
  for (const arm_oracle_case& c : cases)
    std::printf("arm-oracle: %-13s posture (%s) %+.3f; greedy %+.3f (hand %.3f m from the target); exploring "
                "%+.3f (%.3f m)\n",
                arm_oracle_label(c).c_str(), arm_oracle_posture_text(c).c_str(), c.posture_reward, c.greedy_reward,
                c.greedy_distance, c.exploring_reward, c.exploring_distance);
  // Kept in a named variable because items() only refers to the object; calling it on a temporary
  // could leave the loop reading a destroyed one.
  const nlohmann::json figures = arm_oracle_figures(cases);
  for (const auto& [figure, value] : figures.items()) record.figure(figure, value);
  // Recorded even when the default applies, so that the exploring figures can be read with the
  // number of episodes behind them.
  record.figure("exploring_episodes", episodes);
  return 0;
}
