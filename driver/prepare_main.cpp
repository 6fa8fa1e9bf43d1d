// groundlab-prepare: prepares the data sets and weights that the experiments
// read but that no key writes, from what other keys have written.
//
//   groundlab-prepare COMMAND [ARGUMENTS]     (COMMAND --help for each)
#include "workspace/leftovers.h"
#include "workspace/workdir_lock.h"
#include "numerics/gsl_errors.h"
#include "experiments/experiment_registry.h"
#include "experiments/prepare_commands.h"
#include "experiments/run_record.h"

#include <CLI/CLI.hpp>

#include <cstdio>

extern "C" void openblas_set_num_threads(int threads);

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

// The command chosen and its words; 0 when it is to run, -1 after the help,
// else the status to end with (after the usage or one line).
int parse_command_line(int argc, char** argv, const experiment*& chosen, prepare_arguments& args) {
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
}  // namespace

int main(int argc, char** argv) {
  const experiment* e = nullptr;
  prepare_arguments args;
  if (const int status = parse_command_line(argc, argv, e, args)) return status == -1 ? 0 : status;
  openblas_set_num_threads(1);
  gsl_errors_install();
  // A request for help runs nothing worth a record.
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") return e->run(args);
  if (!workdir_lock("groundlab-prepare")) return 1;
  leftovers_clear();
  const int status = run_recorded(*e, args);
  std::fflush(stdout);
  return status;
}
