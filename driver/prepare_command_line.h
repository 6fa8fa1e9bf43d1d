// groundlab-prepare's command line: COMMAND [ARGUMENTS], each registered
// experiment without a key being a command that reads its own words.
#pragma once

#include "experiments/experiment_registry.h"
#include "experiments/preparation/prepare_commands.h"
#include "experiments/preparation/prepare_options.h"

struct prepare_request {
  const experiment* chosen = nullptr;  // the step; null with help: the program's own help
  prepare_arguments args;              // the step's words, as given
  prepare_options options;             // the same, read and checked
  bool help = false;                   // print the help (the step's, or the program's)
};

// Reads argv, and the chosen step's words with its usage; throws a
// usage_error (numerics/command_line.h) for a command line that cannot be
// run, before anything is locked or recorded.
prepare_request prepare_command_line_read(int argc, char** argv);

// The text of groundlab-prepare --help, or of COMMAND --help.
void prepare_help_print(const experiment* chosen);
