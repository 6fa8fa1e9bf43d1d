#include "numerics/command_line.h"

#include "numerics/cli_words.h"
#include "numerics/printable_text.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace {

// How lines name what belongs to app: "sweep " for a subcommand's option,
// "" for the program's own.
std::string owner_of(const CLI::App& app) { return app.get_name().empty() ? "" : app.get_name() + " "; }

// The option called `name` ("--seed", "-h") that a word given while app
// reads its words sets: app's own, or that of an app it falls through to;
// with the app it belongs to.
std::pair<const CLI::Option*, const CLI::App*> option_named(const CLI::App* app, const std::string& name) {
  for (; app; app = app->get_fallthrough() ? app->get_parent() : nullptr)
    if (const CLI::Option* o = app->get_option_no_throw(name)) return {o, app};
  return {nullptr, nullptr};
}

// The subcommand that the word starts, as CLI11 finds it: one of app's or
// of an app above it, not entered yet.
CLI::App* subcommand_named(CLI::App* app, const std::string& word, const std::vector<CLI::App*>& entered) {
  for (; app; app = app->get_parent())
    for (CLI::App* sub : app->get_subcommands([](CLI::App*) { return true; }))
      if (sub->check_name(word) && std::find(entered.begin(), entered.end(), sub) == entered.end()) return sub;
  return nullptr;
}

struct option_word {
  std::string name, value;
  bool has_value = false;
};

// The word as CLI11 reads an option ("--name=value", "-xrest"); false for
// a word it takes as no option ("-", "-1", "---").
bool split_option(const CLI::App& app, const std::string& word, option_word& out) {
  const auto first = [](char c) { return c != '-' && c != '!' && c != ' ' && c != '\n'; };
  if (word.size() > 2 && word[0] == '-' && word[1] == '-' && first(word[2])) {
    const std::size_t equals = word.find('=');
    out.name = word.substr(0, equals);
    out.has_value = equals != std::string::npos;
    if (out.has_value) out.value = word.substr(equals + 1);
    return true;
  }
  if (word.size() > 1 && word[0] == '-' && first(word[1])) {
    out.name = word.substr(0, 2);
    if (word[1] >= '0' && word[1] <= '9' && !app.get_option_no_throw(out.name)) return false;
    out.has_value = word.size() > 2;
    out.value = word.substr(2);
    return true;
  }
  return false;
}

// The words against the options they name, before CLI11 reads them: a flag
// takes no value, an option has as many values as it needs. Following the
// subcommands as CLI11 does, so that an option is looked up where CLI11
// will look for it.
void check_shape(CLI::App& app, const std::vector<std::string>& words) {
  CLI::App* current = &app;
  std::vector<CLI::App*> entered;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--") return;  // the rest are positional words
    option_word o;
    if (!split_option(*current, word, o)) {
      if (CLI::App* sub = subcommand_named(current, word, entered)) {
        if (sub->get_prefix_command()) return;  // the rest are the subcommand's own words
        entered.push_back(sub);
        current = sub;
      }
      continue;
    }
    const auto [option, owner] = option_named(current, o.name);
    if (!option) continue;  // refused after parsing, as a word that nothing took
    const std::string named = owner_of(*owner) + o.name;
    if (option->get_items_expected_max() == 0) {
      if (o.has_value) throw usage_error(named + " takes no value, not " + quote(o.value));
      continue;
    }
    const std::size_t needed = static_cast<std::size_t>(option->get_items_expected_min()) - (o.has_value ? 1 : 0);
    if (words.size() - 1 - i < needed)
      throw usage_error(named + (option->get_items_expected_min() > 1
                                     ? " needs " + std::to_string(option->get_items_expected_min()) + " values"
                                     : " needs a value"));
    i += needed;
  }
}

// app and every subcommand given, in the order they were declared.
void given_apps(CLI::App& app, std::vector<CLI::App*>& out) {
  out.push_back(&app);
  for (CLI::App* sub : app.get_subcommands([](CLI::App* s) { return s->parsed(); })) given_apps(*sub, out);
}

// A word that no option or positional took; an empty value.
void check_taken(CLI::App& app) {
  std::vector<CLI::App*> apps;
  given_apps(app, apps);
  for (CLI::App* a : apps) {
    if (a->get_prefix_command()) continue;  // its words are its own to read
    const std::string owner = owner_of(*a), help = " (see " + owner + "--help)";
    for (const std::string& word : a->remaining()) {
      option_word o;
      if (split_option(*a, word, o))
        throw usage_error((owner.empty() ? "unknown option " : owner + "has no option ") + quote(o.name) + help);
      if (word != "--") throw usage_error((owner.empty() ? "unexpected argument " : owner + "takes no argument ") +
                                          quote(word) + help);
    }
    for (const CLI::Option* option : a->get_options()) {
      if (option->get_items_expected_max() == 0) continue;
      for (const std::string& value : option->results())
        if (value.empty()) throw usage_error(owner + option->get_name() + " needs a value, not \"\"");
    }
  }
}

}  // namespace

std::string quote(std::string_view value) {
  if (value.size() <= quote_length) return "\"" + std::string(value) + "\"";
  // Never cuts a UTF-8 character in two.
  std::size_t cut = quote_length;
  while (cut > quote_length - 3 && (static_cast<unsigned char>(value[cut]) & 0xc0) == 0x80) --cut;
  return "\"" + std::string(value.substr(0, cut)) + "\"... (" + std::to_string(value.size()) + " bytes in all)";
}

std::string usage_refusal(std::string_view program, const usage_error& refusal) {
  return printable_text(std::string(program) + ": " + refusal.what()) + "\n";
}

void command_line_parse(CLI::App& app, const std::vector<std::string>& words) {
  check_shape(app, words);
  try {
    app.parse(cli_words(words));
  } catch (const CLI::ParseError& e) {
    // What the shape's check did not foresee, in CLI11's words.
    throw usage_error(std::string("cannot read the command line: ") + e.what());
  }
  check_taken(app);
}
