// Command-line options of groundlab. None of them changes what a key does,
// except --learner, which changes how the learner's keys learn.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct program_options {
  std::optional<std::uint32_t> seed;  // instead of the clock
  std::string workdir;                // empty: stay where started
  std::string world;                  // empty: the default backend
  std::string learner;                // a learner settings file; empty: none
  bool no_windows = false;
  bool help = false;
  bool list = false;               // print the experiment table
  bool run = false;                // "run NAME...": run experiments by name
  std::vector<std::string> run_arguments;  // the words after "run"
};

// Parses argv. On an unknown option or a bad value prints one error line to
// standard error and returns false.
bool parse_options(int argc, char** argv, program_options& options);

// The text printed by --help.
const char* options_help();
