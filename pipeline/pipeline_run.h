// "groundlab run --pipeline": the research pipeline from a fresh working
// directory to results.md, each step in its own process.
#pragma once

#include "pipeline/pipeline_steps.h"
#include "workspace/advisory_lock.h"

// Runs every step of pipeline_steps(settings) in the current directory,
// showing which step runs and for how long; stops at the first that fails
// (exit status 1); at the end writes results.md from the steps' records in
// results.jsonl. Gives 2 after one line when the programs it needs are
// missing. The steps share the working directory's lock the caller holds.
int pipeline_run(const pipeline_settings& settings, const advisory_lock& lock);
