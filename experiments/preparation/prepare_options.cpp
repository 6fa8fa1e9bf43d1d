#include "experiments/preparation/prepare_options.h"

#include "numerics/cli_words.h"
#include "numerics/failure_line.h"
#include "numerics/random_source.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <regex>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

bool prepare_options_parse(const char* command, const prepare_arguments& args,
                           const std::vector<std::string>& known, prepare_options& out) {
  CLI::App app(command);
  app.set_help_flag();
  app.add_flag("-h,--help", out.help);
  for (const std::string& name : known)
    app.add_option_function<std::string>(name, [&out, name](const std::string& v) { out.values[name] = v; })
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("words", out.positional);
  app.allow_extras();
  try {
    app.parse(cli_words(args));
  } catch (const CLI::ParseError& e) {
    // An option without its value: CLI11 names it first.
    std::smatch found;
    const std::string what = e.what();
    const std::string name = std::regex_search(what, found, std::regex("--?[A-Za-z][A-Za-z0-9-]*")) ? found.str() : what;
    failure_line("groundlab-prepare %s: option %s needs a value\n", command, name.c_str());
    return false;
  }
  if (!app.remaining().empty()) {
    const std::string a = app.remaining()[0];
    const std::string name = a.substr(0, a.find('='));
    failure_line("groundlab-prepare %s: unknown option \"%s\" (see %s --help)\n", command, name.c_str(), command);
    return false;
  }
  return true;
}

std::optional<long long> prepare_option_integer(const char* command, const prepare_options& options,
                                                const std::string& name, long long fallback, long long low,
                                                long long high) {
  auto it = options.values.find(name);
  if (it == options.values.end()) return fallback;
  const char* text = it->second.c_str();
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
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
  if (!*text || *end || errno != 0 || !std::isfinite(v) || v <= 0) {
    failure_line("groundlab-prepare %s: %s needs a positive number, not \"%s\"\n", command, name.c_str(), text);
    return std::nullopt;
  }
  return v;
}

bool prepare_seed(const char* command, const prepare_options& options, random_source& random) {
  auto seed = prepare_option_integer(command, options, "--seed", -1, 0, 4294967295LL);
  if (!seed) return false;
  random.seed(*seed >= 0 ? static_cast<std::uint32_t>(*seed) : static_cast<std::uint32_t>(std::time(nullptr)));
  return true;
}

void prepare_print_help(const char* help) { std::fputs(help, stdout); }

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
