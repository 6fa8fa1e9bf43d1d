// The command line of groundlab: the program's options, and its two
// subcommands "run" and "sweep", each with its own --help. None of the
// options changes what a key does, except --learner, which changes how the
// learner's keys learn.
#pragma once

#include "rl/cacla_setup.h"
#include "study/sweep_command.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// "run NAME..." or "run --pipeline [OPTIONS]", as given (checked when run).
struct run_request {
  bool pipeline = false;
  std::vector<std::string> names;
  std::vector<std::string> pipeline_args;  // --cacla-runs N --scene CODE --query WORD, in this order
  std::string stray;                       // the first word that is no option of run
  bool help = false;
};

struct program_options {
  std::optional<std::uint32_t> seed;  // instead of the clock
  std::string workdir;                // empty: stay where started
  std::string world;                  // empty: the default backend
  std::string learner;                // a learner settings file; empty: none
  bool no_windows = false;
  bool help = false;
  bool list = false;       // print the experiment table
  bool run = false;        // "run ...": run experiments by name, or the pipeline
  run_request run_args;
  bool sweep = false;      // "sweep ...": a study
  sweep_request sweep_args;
};

// Parses argv. On an unknown option or a bad value prints one error line to
// standard error and returns false.
bool parse_options(int argc, char** argv, program_options& options);

// Reads the --learner file for `program` (its name starts the error line)
// into `file`; false after one line when it is refused. absolute: keep it
// as an absolute path (the pipeline's steps run elsewhere).
bool learner_file_read(const char* program, const std::string& path, bool absolute, learner_file& file);
