// Reading a preparation step's arguments: "--name value" options from a
// fixed list and the words in their places, each checked for its kind of
// value. groundlab-prepare checks a step's arguments this way before it
// locks or records anything; the step reads them the same way when it runs.
#pragma once

#include "experiments/preparation/prepare_commands.h"
#include "numerics/random_source.h"

#include <map>
#include <string>
#include <vector>

// One value of a step's command line: an option ("--seed") or a word in its
// place ("DIR", "ROWS"), and what it must be.
struct prepare_value {
  enum class kind { text, whole, positive };
  const char* name;
  kind what = kind::text;
  long long low = 0, high = 0;  // whole: the range
};

// What a step's command line holds: its options, all of them optional, and
// its words, in order, all of them needed.
struct prepare_usage {
  std::vector<prepare_value> options;
  std::vector<prepare_value> words;
};

// --seed S of the steps that draw random numbers.
inline const prepare_value prepare_seed_option{"--seed", prepare_value::kind::whole, 0, 4294967295LL};

// The arguments read: every option given and every word, by name, as typed
// (and checked).
struct prepare_options {
  std::map<std::string, std::string> values;
  bool help = false;

  bool given(const std::string& name) const { return values.count(name) > 0; }
  const std::string& text(const std::string& name) const { return values.at(name); }
  // A whole number or a positive one; the fallback when not given.
  long long whole(const std::string& name, long long fallback) const;
  double positive(const std::string& name, double fallback) const;
};

// Reads the step's arguments; "--help" or "-h" sets help, and then the
// words need not be there. Throws a usage_error (numerics/command_line.h)
// naming the step and what is wrong: an unknown option, an option without
// its value, an empty value, a value not of its kind, a word missing or one
// too many.
prepare_options prepare_options_read(const char* command, const prepare_usage& usage, const prepare_arguments& args);

// The start of a step: reads its arguments as above and prints its help for
// --help. False when the step is done (after the help).
bool prepare_start(const char* command, const prepare_usage& usage, const char* help, const prepare_arguments& args,
                   prepare_options& options);

// Seeds the random source from --seed, or from the clock when not given.
void prepare_seed(const prepare_options& options, random_source& random);
