// "groundlab run": the experiments named on the command line, one after
// the other, each as its key would run it; or, with --pipeline, the whole
// research pipeline.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Gives the program's exit status: 0 done, 2 for a name that is no key's
// experiment (then nothing runs); the pipeline's own statuses otherwise.
int run_command(const std::vector<std::string>& args, std::uint32_t seed);
