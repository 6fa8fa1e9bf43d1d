// groundlab-replay's command line: [--camera] [--workdir DIR] [--learner FILE].
#pragma once

#include "experiments/experiment_registry.h"

#include <string>

// Parses argv; false after the refusal line and the usage (status 2).
bool parse_replay_options(int argc, char** argv, std::string& workdir, std::string& learner,
                          experiment_arguments& args, bool& help);
