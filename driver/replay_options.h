// groundlab-replay's command line: [--camera] [--workdir DIR] [--learner FILE].
#pragma once

#include "experiments/experiment_registry.h"

#include <string>

struct replay_options {
  std::string workdir, learner;  // empty: not given
  experiment_arguments args;     // for the experiment replay-film: [--camera]
  bool help = false;
};

// Reads argv; throws a usage_error (numerics/command_line.h) for a command
// line that cannot be run.
replay_options replay_options_read(int argc, char** argv);
