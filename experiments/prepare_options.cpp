/*
 * Splits a preparation step's arguments into named values, positional words and a help flag, then
 * turns single values into checked numbers. Parsing has to come first: it fills the
 * prepare_options in which the number readers and prepare_seed look up an option by its full name,
 * dashes included. A refused argument is reported through failure_line and comes back as false,
 * nullopt or exit status 2, so callers need no message of their own.
 */
#include "experiments/prepare_options.h"

#include "numerics/failure_line.h"
#include "numerics/random_source.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

bool prepare_options_parse(const char* command, const prepare_arguments& args,
                           const std::vector<std::string>& known, prepare_options& out) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      out.help = true;
      continue;
    }
    // The empty string and a lone "-" count as positional. A word such as "-5" is looked up as an
    // option, unless it follows an option as its value.
    if (a.size() < 2 || a[0] != '-' || a == "-") {
      out.positional.push_back(a);
      continue;
    }
    // "--seed=7" gives the name "--seed"; without '=' eq is npos and substr takes the whole word.
    const std::size_t eq = a.find('=');
    const std::string name = a.substr(0, eq);
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      failure_line("groundlab-prepare %s: unknown option \"%s\" (see %s --help)\n", command, name.c_str(), command);
      return false;
    }
    if (eq != std::string::npos) {
      out.values[name] = a.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      // The next word is taken even when it starts with a dash, so negative values pass; ++i keeps
      // it from being parsed again. A repeated option keeps its last value.
      out.values[name] = args[++i];
    } else {
      failure_line("groundlab-prepare %s: option %s needs a value\n", command, name.c_str());
      return false;
    }
  }
  return true;
}

// The fallback is returned without the range check, so a caller can pass one outside low to high
// to recognise an absent option. nullopt means a value was given and refused.
std::optional<long long> prepare_option_integer(const char* command, const prepare_options& options,
                                                const std::string& name, long long fallback, long long low,
                                                long long high) {
  auto it = options.values.find(name);
  if (it == options.values.end()) return fallback;
  const char* text = it->second.c_str();
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  // *end refuses trailing text such as "12x", and errno catches overflow; it is cleared beforehand
  // because strtoll leaves it alone on success.
  if (!*text || *end || errno != 0 || v < low || v > high) {
    failure_line("groundlab-prepare %s: %s needs a whole number from %lld to %lld, not \"%s\"\n", command,
                 name.c_str(), low, high, text);
    return std::nullopt;
  }
  return v;
}

std::optional<double> prepare_option_positive(const char* command, const prepare_options& options,
                                              const std::string& name, double fallback) {
  auto it = options.values.find(name);
  if (it == options.values.end()) return fallback;
  const char* text = it->second.c_str();
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  // strtod accepts "inf" and "nan"; isfinite is needed because a NaN would pass the v <= 0 test.
  if (!*text || *end || errno != 0 || !std::isfinite(v) || v <= 0) {
    failure_line("groundlab-prepare %s: %s needs a positive number, not \"%s\"\n", command, name.c_str(), text);
    return std::nullopt;
  }
  return v;
}

bool prepare_seed(const char* command, const prepare_options& options) {
  // The fallback -1 lies below the accepted range, so a negative result means no seed was given
  // and the clock supplies one; "--seed 0" stays a real seed.
  auto seed = prepare_option_integer(command, options, "--seed", -1, 0, 4294967295LL);
  if (!seed) return false;
  random_seed(*seed >= 0 ? static_cast<std::uint32_t>(*seed) : static_cast<std::uint32_t>(std::time(nullptr)));
  return true;
}

void prepare_print_help(const char* help) { std::fputs(help, stdout); }

// nullopt tells the caller to go on; a number is the exit status to stop with. Help is looked at
// after the whole parse, so an unknown option beside --help still gives 2.
std::optional<int> prepare_start_without_files(const char* command, const prepare_arguments& args,
                                               const std::vector<std::string>& known, const char* help,
                                               prepare_options& options) {
  if (!prepare_options_parse(command, args, known, options)) return 2;
  if (options.help) {
    prepare_print_help(help);
    return 0;
  }
  if (!options.positional.empty()) {
    failure_line("groundlab-prepare %s: takes no file names (see %s --help)\n", command, command);
    return 2;
  }
  return std::nullopt;
}
