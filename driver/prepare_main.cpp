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

#include <cstdio>
#include <cstring>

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
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    usage(stdout);
    return 2;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "help") == 0) {
    usage(stdout);
    return 0;
  }
  openblas_set_num_threads(1);
  gsl_errors_install();
  const experiment* e = experiment_by_name(argv[1]);
  if (e && !e->key) {
    const prepare_arguments args(argv + 2, argv + argc);
    // A request for help runs nothing worth a record.
    for (const std::string& a : args)
      if (a == "--help" || a == "-h") return e->run(args);
    if (!workdir_lock("groundlab-prepare")) return 1;
    leftovers_clear();
    const int status = run_recorded(*e, args);
    std::fflush(stdout);
    return status;
  }
  std::printf("groundlab-prepare: unknown command \"%s\" (see groundlab-prepare --help)\n", argv[1]);
  return 2;
}
