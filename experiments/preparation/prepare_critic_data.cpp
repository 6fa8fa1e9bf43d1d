// groundlab-prepare critic-data: the offline data sets of keys "a" and "p",
// taken from the steps that key "l" logged while it learnt.
#include "numerics/matrix_file.h"
#include "experiments/records/registered_set.h"
#include "experiments/preparation/prepare_commands.h"
#include "experiments/preparation/prepare_options.h"
#include "experiments/records/run_record.h"
#include "experiments/preparation/prepare_step_log.h"
#include "numerics/workspace_files.h"

#include <nlohmann/json.hpp>
#include <cstdio>

const char* const prepare_critic_data_help =
    "usage: groundlab-prepare critic-data\n"
    "\n"
    "Reads the first 5905 lines of the four step logs that key l writes in the\n"
    "working directory (\"./actor_input.txt\" 12 values a line, \"./actor_desired.txt\"\n"
    "4, \"./critic_input.txt\" 12, \"./critic_desired.txt\" 1) and writes them, one\n"
    "row per logged element with one value per step, as \"./critic/5905/actor_input.txt\"\n"
    "(12 x 5905), \"actor_desired.txt\" (4 x 5905), \"critic_input.txt\" (12 x 5905)\n"
    "and \"critic_desired.txt\" (1 x 5905). A learner trained with the state\n"
    "\"joints+hand-to-target\" logs 15 input values a line: then the inputs are\n"
    "15 x 5905. Refuses, writing nothing, when a log holds fewer than 5905 steps.\n";

namespace {
constexpr std::size_t steps = 5905;
// The learner's state: 12 values, or 15 with the hand-to-target offset.
constexpr std::size_t state_width = 12, state_width_with_offset = 15;
// A step log of the last training run and its copy in the data set.
struct log_file {
  const char* log;
  const char* copy;
  std::size_t width;
};
}  // namespace

const prepare_usage prepare_critic_data_usage;

int prepare_critic_data(const prepare_arguments& args, run_record& record) {
  const char* name = "critic-data";
  prepare_options options;
  if (!prepare_start(name, prepare_critic_data_usage, prepare_critic_data_help, args, options)) return 0;
  // The learner's state width as its first logged step shows it; any other
  // width is reported against the written learner's 12.
  const std::size_t inputs =
      step_log_width(top_actor_input_file) == state_width_with_offset ? state_width_with_offset : state_width;
  const log_file logs[] = {{top_actor_input_file, critic_5905_actor_input_file, inputs},
                           {top_actor_desired_file, critic_5905_actor_desired_file, 4},
                           {top_critic_input_file, critic_5905_critic_input_file, inputs},
                           {top_critic_desired_file, critic_5905_critic_desired_file, 1}};
  matrix_owner read[4];
  for (int i = 0; i < 4; ++i) {
    read[i] = step_log_read(logs[i].log, logs[i].width, steps);
    if (!read[i]) return 1;
  }
  output_set files(registered_set(name));
  for (int i = 0; i < 4; ++i)
    if (!files.add_matrix(read[i].get(), logs[i].copy)) return 1;
  if (!files.commit()) return 1;
  record.figure("steps", steps);
  std::printf("critic-data: the first %zu logged steps written to %s\n", steps, critic_5905_dir);
  return 0;
}
