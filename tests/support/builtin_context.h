// A run's context as groundlab gives it with --world builtin and no
// --learner file.
#pragma once

#include "experiments/experiment_registry.h"

const run_context& builtin_context();
