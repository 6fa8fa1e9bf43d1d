// "groundlab run --pipeline": the research pipeline from a fresh working
// directory to results.md, each step in its own process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Runs every step of pipeline_steps() in the current directory, showing
// which step runs and for how long; stops at the first that fails (exit
// status 1); at the end writes results.md from the steps' records in
// results.jsonl. args: [--cacla-runs N] [--scene CODE] [--query WORD];
// a bad one gives one error line and status 2.
int pipeline_run(const std::vector<std::string>& args, std::uint32_t seed);
