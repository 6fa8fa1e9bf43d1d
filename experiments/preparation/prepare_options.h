// Reading a subcommand's arguments: positional words and "--name value"
// options from a fixed list.
#pragma once

#include "experiments/preparation/prepare_commands.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct prepare_options {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;  // option name -> value
  bool help = false;
};

// Splits args into options (each of `known`, followed by a value, or
// "--name=value") and positional words; "--help" or "-h" sets help. An
// unknown option or a missing value prints one line naming it and returns
// false.
bool prepare_options_parse(const char* command, const prepare_arguments& args,
                           const std::vector<std::string>& known, prepare_options& out);

// The option's value as a whole number in [low, high], the fallback when
// absent; one error line and nullopt when it is not such a number.
std::optional<long long> prepare_option_integer(const char* command, const prepare_options& options,
                                                const std::string& name, long long fallback, long long low,
                                                long long high);

// The option's value as a positive finite real number, likewise.
std::optional<double> prepare_option_positive(const char* command, const prepare_options& options,
                                              const std::string& name, double fallback);

// Seeds the random source from --seed, or from the clock when absent; false
// after an error line.
bool prepare_seed(const char* command, const prepare_options& options, random_source& random);

// Prints the help text of a subcommand.
void prepare_print_help(const char* help);

// The start of a subcommand that takes no file names: parses its options,
// prints its help for --help, and refuses positional words. Gives the exit
// status when the subcommand is done already (0 after the help, 2 after an
// error line), nothing when it should go on.
std::optional<int> prepare_start_without_files(const char* command, const prepare_arguments& args,
                                               const std::vector<std::string>& known, const char* help,
                                               prepare_options& options);
