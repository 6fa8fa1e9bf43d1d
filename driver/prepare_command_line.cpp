/*
 * Turns groundlab-prepare's argv into one chosen step with its words read, or into a help request.
 * Parsing has two stages: the outer parser only finds the command and hands over the words after
 * it unread, then prepare_options_read checks these against the step's own usage.
 */
#include "driver/prepare_command_line.h"

#include "numerics/command_line.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

prepare_request prepare_command_line_read(int argc, char** argv) {
  prepare_request r;
  CLI::App app;
  app.set_help_flag();
  app.add_flag("-h,--help", r.help);
  // Each command reads its own words (see prepare_options.h).
  for (const experiment& e : experiments()) {
    // Entries with a key or a program get no subcommand, so their names land in unknown and are
    // refused below with their own message.
    if (e.key || e.program) continue;
    CLI::App* command = app.add_subcommand(e.name);
    // With its help flag removed, the subcommand leaves "--help" among its remaining words, where
    // the step's own reader finds it.
    command->set_help_flag();
    command->prefix_command();
    command->parse_complete_callback([&r, &e, command] {
      r.chosen = &e;
      r.args = command->remaining();
    });
  }
  std::vector<std::string> unknown;
  app.add_option("COMMAND", unknown);
  app.allow_extras();
  command_line_parse(app, {argv + 1, argv + argc});
  if (r.help || (!unknown.empty() && unknown[0] == "help")) {
    // The callback may already have chosen a step: "-h workspace" prints the program's help,
    // "workspace -h" the step's.
    r.chosen = nullptr;
    r.help = true;
    return r;
  }
  if (!unknown.empty()) {
    const experiment* e = experiment_by_name(unknown[0]);
    if (e && e->program) throw usage_error(quote(unknown[0]) + " is run by its own program: " + e->program);
    if (e && e->key)
      throw usage_error(quote(unknown[0]) + " is key " + e->key + "'s experiment; run it with groundlab run " +
                        unknown[0]);
    throw usage_error("unknown command " + quote(unknown[0]) + " (see groundlab-prepare --help)");
  }
  if (!r.chosen) throw usage_error("needs a command (see groundlab-prepare --help)");
  r.options = prepare_options_read(r.chosen->name, *r.chosen->usage, r.args);
  r.help = r.options.help;
  return r;
}

void prepare_help_print(const experiment* chosen) {
  if (chosen) {
    std::fputs(chosen->help, stdout);
    return;
  }
  std::printf(
      "usage: groundlab-prepare COMMAND [ARGUMENTS]\n"
      "\n"
      "Runs in the current directory, the working directory of groundlab, except\n"
      "for workspace. Every command checks all its inputs before it writes, and\n"
      "replaces its files atomically. Exit status: 0 done, 1 refused or failed,\n"
      "2 bad usage. \"groundlab-prepare COMMAND --help\" describes one command.\n"
      "\n"
      "commands:\n");
  // This list comes from prepare_commands(), but the parser accepts names from experiments(), so a
  // new command belongs in both.
  for (const prepare_command& c : prepare_commands()) std::printf("  %-17s %s\n", c.name, c.summary);
}
