// The command line of groundlab: the program's options, and its two
// subcommands "run" and "sweep", each with its own --help. None of the
// options changes what a key does, except --learner, which changes how the
// learner's keys learn.
//
// Where an option may stand: the program's options (--seed, --workdir,
// --world, --no-windows, --learner) before "run" or after it, among its
// words; "sweep" takes none of them, and --list nothing at all. An option
// that does not apply is refused, never ignored.
#pragma once

#include "experiments/experiment_registry.h"
#include "pipeline/pipeline_steps.h"
#include "rl/cacla_setup.h"
#include "study/sweep_command.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// "run NAME..." or "run --pipeline [OPTIONS]", checked.
struct run_request {
  bool help = false;
  bool pipeline = false;
  pipeline_settings settings;               // --pipeline: its options (the seed and learner are the program's)
  std::vector<const experiment*> chosen;   // NAME...: the experiments, in order
};

struct program_options {
  std::optional<std::uint32_t> seed;  // instead of the clock
  std::string workdir;                // empty: stay where started
  std::string world = "builtin";      // the backend
  std::string learner;                // a learner settings file; empty: none
  bool no_windows = false;
  bool help = false;
  bool list = false;       // print the experiment table
  bool run = false;        // "run ...": run experiments by name, or the pipeline
  run_request run_args;
  bool sweep = false;      // "sweep ...": a study
  sweep_request sweep_args;
};

// Reads argv; throws a usage_error (numerics/command_line.h) for a command
// line that cannot be run: an unknown option, a bad or empty value, an
// option where it does not apply, an experiment no key runs.
program_options options_read(int argc, char** argv);

// Reads the --learner file for `program` (its name starts the error line)
// into `file`; false after one line when it is refused. absolute: keep it
// as an absolute path (the pipeline's steps run elsewhere).
bool learner_file_read(const char* program, const std::string& path, bool absolute, learner_file& file);
