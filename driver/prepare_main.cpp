// groundlab-prepare: prepares the data sets and weights that the experiments
// read but that no key writes, from what other keys have written.
//
//   groundlab-prepare COMMAND [ARGUMENTS]     (COMMAND --help for each)
#include "driver/main_guard.h"
#include "driver/prepare_command_line.h"
#include "workspace/leftovers.h"
#include "workspace/workdir_lock.h"
#include "numerics/gsl_errors.h"
#include "experiments/experiment_registry.h"
#include "experiments/preparation/prepare_commands.h"
#include "experiments/records/run_record.h"
#include "world/builtin_backend.h"

#include <cstdio>

extern "C" void openblas_set_num_threads(int threads);

namespace {
int program_main(int argc, char** argv) {
  const experiment* e = nullptr;
  prepare_arguments args;
  if (const int status = parse_prepare_command_line(argc, argv, e, args)) return status == -1 ? 0 : status;
  // A preparation step takes what it needs from its arguments; the robot
  // steps of the pipeline are keys, run by groundlab.
  builtin_backend backend;
  const run_context context{backend, {}};
  openblas_set_num_threads(1);
  gsl_errors_install();
  // A request for help runs nothing worth a record.
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") {
      run_record unrecorded;
      return e->run(context, unrecorded, args);
    }
  const advisory_lock lock = workdir_lock("groundlab-prepare");
  if (!lock.held()) return 1;
  leftovers_clear();
  const int status = run_recorded(context, *e, args);
  std::fflush(stdout);
  return status;
}
}  // namespace

int main(int argc, char** argv) { return guarded_main("groundlab-prepare", argc, argv, program_main); }
