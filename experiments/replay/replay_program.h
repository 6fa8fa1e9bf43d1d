// The body of groundlab-replay, as the registered experiment "replay-film":
// in the working directory it loads the learner's weights ("./cacla/actor/",
// "./cacla/critic/"), runs the nine replay episodes of key "m" on the
// built-in world and writes into "replay/" a filmstrip of each episode
// ("<action>-<location>.png"), the hand's distance to its target per step
// ("distance.txt") and its plot ("distance.png"). It prints one line per
// episode; the learner's own console lines go to "replay/replay.log".
#pragma once

#include "experiments/records/run_record.h"

#include "experiments/experiment_registry.h"

extern const char* const replay_program_usage;

// Arguments: [--camera]; any other throws a usage_error. Gives 0 when all
// nine episodes were filmed and plotted, 1 when something failed, 2 when
// the learner settings were refused.
int replay_program(const run_context& context, run_record& record, const experiment_arguments& args);
