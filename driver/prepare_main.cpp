// groundlab-prepare: prepares the data sets and weights that the experiments
// read but that no key writes, from what other keys have written.
//
//   groundlab-prepare COMMAND [ARGUMENTS]     (COMMAND --help for each)
#include "driver/main_guard.h"
#include "driver/prepare_command_line.h"
#include "workspace/leftovers.h"
#include "workspace/workdir_lock.h"
#include "numerics/directories.h"
#include "numerics/gsl_errors.h"
#include "numerics/path_state.h"
#include "experiments/experiment_registry.h"
#include "experiments/preparation/prepare_commands.h"
#include "experiments/records/run_record.h"
#include "world/builtin_backend.h"

#include <cstdio>

extern "C" void openblas_set_num_threads(int threads);

namespace {
// The directory that the workspace step makes: its DIR; empty for every
// other step.
std::string workspace_step_dir(const prepare_request& r) {
  return std::string(r.chosen->name) == "workspace" ? r.options.text("DIR") : "";
}

int program_main(int argc, char** argv) {
  // A command line that cannot be run is refused here, before anything is
  // locked, written or recorded.
  const prepare_request r = prepare_command_line_read(argc, argv);
  if (r.help) {
    prepare_help_print(r.chosen);
    return 0;
  }
  const experiment* e = r.chosen;
  // A preparation step takes what it needs from its arguments; the robot
  // steps of the pipeline are keys, run by groundlab.
  builtin_backend backend;
  // Seeded by the steps that draw, from their --seed.
  random_source random;
  const run_context context{backend, {}, random};
  openblas_set_num_threads(1);
  gsl_errors_install();
  // A program locks the directory it writes: the workspace step writes its
  // DIR (made first, so that there is something to lock), every other step
  // the working directory. A DIR that cannot be made is the step's to say.
  const std::string target = workspace_step_dir(r);
  const bool in_target = !target.empty() && (path_state_of(target).directory() || make_directories(target));
  const advisory_lock lock =
      in_target ? directory_lock(target, "groundlab-prepare") : workdir_lock("groundlab-prepare");
  if (!lock.held()) return 1;
  // Leftovers are cleared only in the directory whose lock is held.
  if (!in_target) leftovers_clear();
  const int status = run_recorded(context, *e, r.args);
  std::fflush(stdout);
  return status;
}
}  // namespace

int main(int argc, char** argv) { return guarded_main("groundlab-prepare", argc, argv, program_main); }
