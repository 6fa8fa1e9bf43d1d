// groundlab-prepare's command line: COMMAND [ARGUMENTS], each registered
// experiment without a key being a command that reads its own words.
#pragma once

#include "experiments/experiment_registry.h"
#include "experiments/preparation/prepare_commands.h"

// The command chosen and its words; 0 when it is to run, -1 after the help,
// else the status to end with (after the usage or one line).
int parse_prepare_command_line(int argc, char** argv, const experiment*& chosen, prepare_arguments& args);
