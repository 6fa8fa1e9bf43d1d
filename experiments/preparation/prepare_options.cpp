/*
 * A step's command line becomes a map from name to text in which each value has already been
 * checked against its kind. CLI11 sorts the arguments into options, words and surplus, and the
 * code here then looks for missing or extra words before it checks the values. The accessors
 * convert the stored text a second time without checking, so they rely on that earlier pass.
 */
#include "experiments/preparation/prepare_options.h"

#include "numerics/command_line.h"
#include "numerics/random_source.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// The whole text must be used up: "12x" stops at the x and is refused. Empty text needs its own
// test, since there the end pointer also stands on the terminator. errno is cleared first because
// strtoll sets it on overflow but does not reset it on success.
bool whole_in(const std::string& text, long long low, long long high, long long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(text.c_str(), &end, 10);
  return !text.empty() && !*end && errno == 0 && value >= low && value <= high;
}

// strtod also reads "inf" and "nan"; isfinite refuses them.
bool positive_in(const std::string& text, double& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && !*end && errno == 0 && std::isfinite(value) && value > 0;
}

// A value of kind text passes without any test here.
void check_kind(const char* command, const prepare_value& v, const std::string& text) {
  long long whole;
  double positive;
  const std::string named = std::string(command) + " " + v.name;
  if (v.what == prepare_value::kind::whole && !whole_in(text, v.low, v.high, whole))
    throw usage_error(named + " needs a whole number from " + std::to_string(v.low) + " to " + std::to_string(v.high) +
                      ", not " + quote(text));
  if (v.what == prepare_value::kind::positive && !positive_in(text, positive))
    throw usage_error(named + " needs a positive number, not " + quote(text));
}

// "DIR", "OUTPUT TEACHER ROWS COLUMNS".
std::string words_named(const prepare_usage& usage) {
  std::string named;
  for (const prepare_value& w : usage.words) named += (named.empty() ? "" : " ") + std::string(w.name);
  return named;
}

}  // namespace

// Only for names declared as whole: other text would be converted as far as it goes, with no
// error.
long long prepare_options::whole(const std::string& name, long long fallback) const {
  return given(name) ? std::strtoll(text(name).c_str(), nullptr, 10) : fallback;
}

double prepare_options::positive(const std::string& name, double fallback) const {
  return given(name) ? std::strtod(text(name).c_str(), nullptr) : fallback;
}

prepare_options prepare_options_read(const char* command, const prepare_usage& usage, const prepare_arguments& args) {
  prepare_options out;
  CLI::App app("", command);
  // Without arguments this removes CLI11's own help flag, so that --help becomes a plain flag and
  // the caller prints the text.
  app.set_help_flag();
  app.add_flag("-h,--help", out.help);
  // When an option is repeated the last one counts: "--seed 1 --seed 2" keeps 2.
  for (const prepare_value& v : usage.options)
    app.add_option_function<std::string>(v.name, [&out, &v](const std::string& value) { out.values[v.name] = value; })
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // Each word in its place, so that a line names it; then what is left.
  std::vector<std::string> words(usage.words.size()), more;
  // CLI11 keeps references to these strings, so the vector must not change size before the parse
  // is over.
  for (std::size_t i = 0; i < words.size(); ++i) app.add_option(usage.words[i].name, words[i]);
  if (!usage.words.empty()) app.add_option("MORE", more);
  app.allow_extras();
  command_line_parse(app, args);
  // Help leaves before the checks, so it works without the needed words.
  if (out.help) return out;
  const std::string see = " (see " + std::string(command) + " --help)";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!app.count(usage.words[i].name)) throw usage_error(std::string(command) + " needs " + words_named(usage) + see);
    out.values[usage.words[i].name] = words[i];
  }
  if (!more.empty())
    throw usage_error(std::string(command) + " takes " + words_named(usage) + ", not also " + quote(more[0]) + see);
  for (const prepare_value& v : usage.options)
    if (out.given(v.name)) check_kind(command, v, out.text(v.name));
  // Each word is in the map by now, so text() cannot throw for a missing name.
  for (const prepare_value& v : usage.words) check_kind(command, v, out.text(v.name));
  return out;
}

bool prepare_start(const char* command, const prepare_usage& usage, const char* help, const prepare_arguments& args,
                   prepare_options& options) {
  options = prepare_options_read(command, usage, args);
  if (!options.help) return true;
  std::fputs(help, stdout);
  return false;
}

void prepare_seed(const prepare_options& options, random_source& random) {
  // -1 lies outside the option's range and can only mean "not given"; 0 is a real seed. The upper
  // limit of 4294967295 is the largest value the cast can hold.
  const long long seed = options.whole("--seed", -1);
  random.seed(seed >= 0 ? static_cast<std::uint32_t>(seed) : static_cast<std::uint32_t>(std::time(nullptr)));
}
