// The subcommands of groundlab-prepare: each turns data that the system has
// written into the data sets and weights that another experiment reads. Each
// runs in the current working directory, validates every input before it
// writes anything, writes its results atomically and returns the program's
// exit status (0 done, 1 refused or failed, 2 bad usage).
#pragma once

#include "experiments/records/run_record.h"

#include "experiments/experiment_registry.h"

#include <string>
#include <vector>

using prepare_arguments = std::vector<std::string>;

struct prepare_usage;  // prepare_options.h

struct prepare_command {
  const char* name;
  const char* summary;  // one line for the command list
  const char* help;     // the full text of NAME --help
  const prepare_usage* usage;  // what its arguments may be
  int (*run)(const run_context& context, run_record& record, const prepare_arguments& args);  // as registered
};

// Every subcommand, in the order a pipeline uses them: the preparation steps
// of the experiment registry. A step's arguments are read with its usage
// (prepare_options.h): groundlab-prepare refuses bad ones before the step
// runs, and the step reads them again the same way.
const std::vector<prepare_command>& prepare_commands();

int prepare_workspace(const prepare_arguments& args, run_record& record);
int prepare_scene_classifier(random_source& random, const prepare_arguments& args, run_record& record);
int prepare_experimental(const prepare_arguments& args);
int prepare_lang_hidden(const prepare_arguments& args);
int prepare_action_sequences(const prepare_arguments& args);
int prepare_critic_data(const prepare_arguments& args, run_record& record);
int prepare_esn_weights(random_source& random, const prepare_arguments& args, run_record& record);
int prepare_success_rate(const prepare_arguments& args);
int prepare_arm_oracle(random_source& random, const prepare_arguments& args, run_record& record);

extern const char* const prepare_workspace_help;
extern const char* const prepare_scene_classifier_help;
extern const char* const prepare_experimental_help;
extern const char* const prepare_lang_hidden_help;
extern const char* const prepare_action_sequences_help;
extern const char* const prepare_critic_data_help;
extern const char* const prepare_esn_weights_help;
extern const char* const prepare_success_rate_help;
extern const char* const prepare_arm_oracle_help;

extern const prepare_usage prepare_workspace_usage;
extern const prepare_usage prepare_scene_classifier_usage;
extern const prepare_usage prepare_experimental_usage;
extern const prepare_usage prepare_lang_hidden_usage;
extern const prepare_usage prepare_action_sequences_usage;
extern const prepare_usage prepare_critic_data_usage;
extern const prepare_usage prepare_esn_weights_usage;
extern const prepare_usage prepare_success_rate_usage;
extern const prepare_usage prepare_arm_oracle_usage;
