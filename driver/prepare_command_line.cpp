#include "driver/prepare_command_line.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace {
void usage(FILE* to) {
  std::fprintf(to,
               "usage: groundlab-prepare COMMAND [ARGUMENTS]\n"
               "\n"
               "Runs in the current directory, the working directory of groundlab, except\n"
               "for workspace. Every command checks all its inputs before it writes, and\n"
               "replaces its files atomically. Exit status: 0 done, 1 refused or failed,\n"
               "2 bad usage. \"groundlab-prepare COMMAND --help\" describes one command.\n"
               "\n"
               "commands:\n");
  for (const prepare_command& c : prepare_commands()) std::fprintf(to, "  %-17s %s\n", c.name, c.summary);
}
}  // namespace

int parse_prepare_command_line(int argc, char** argv, const experiment*& chosen, prepare_arguments& args) {
  if (argc < 2) {
    usage(stdout);
    return 2;
  }
  CLI::App app("groundlab-prepare");
  app.set_help_flag();
  bool help = false;
  app.add_flag("-h,--help", help);
  // Each command reads its own words (see prepare_options.h).
  for (const experiment& e : experiments()) {
    if (e.key) continue;
    CLI::App* command = app.add_subcommand(e.name);
    command->set_help_flag();
    command->prefix_command();
    command->parse_complete_callback([&chosen, &args, &e, command] {
      chosen = &e;
      args = command->remaining();
    });
  }
  std::vector<std::string> unknown;
  app.add_option("command", unknown);
  app.allow_extras();
  app.parse(argc, argv);
  if (help || (!unknown.empty() && unknown[0] == "help")) {
    usage(stdout);
    return -1;
  }
  if (chosen) return 0;
  const std::string word = !unknown.empty() ? unknown[0] : app.remaining().empty() ? "" : app.remaining()[0];
  std::printf("groundlab-prepare: unknown command \"%s\" (see groundlab-prepare --help)\n", word.c_str());
  return 2;
}
