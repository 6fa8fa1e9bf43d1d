// A run's context as groundlab gives it with --world builtin and no
// --learner file; tests seed its random source as --seed would.
#pragma once

#include "experiments/experiment_registry.h"

const run_context& builtin_context();
