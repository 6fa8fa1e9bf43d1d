// "groundlab run": the experiments named on the command line, one after
// the other, each as its key would run it; or, with --pipeline, the whole
// research pipeline.
#pragma once

#include "driver/options.h"
#include "experiments/experiment_registry.h"
#include "workspace/advisory_lock.h"

#include <cstdint>

// Runs a request the command line checked (driver/options.h). Gives the
// program's exit status: 0 done, 1 when a run failed (the rest are not
// run); the pipeline's own statuses otherwise.
// The pipeline's steps share the working directory's lock the program holds.
int run_command(const run_context& context, const run_request& request, std::uint32_t seed,
                const advisory_lock& lock);
