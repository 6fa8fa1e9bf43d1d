// The menu loop: one experiment per key read from standard input.
#pragma once

#include "experiments/experiment_registry.h"

// Reads single characters from standard input and runs the routine of each
// recognised key to its end; returns 0 on "q" or at the end of the input.
int menu_loop(const run_context& context);
