// groundlab: the console experiment driver.
#include "driver/main_guard.h"
#include "driver/help_texts.h"
#include "driver/menu.h"
#include "workspace/leftovers.h"
#include "driver/options.h"
#include "driver/run_command.h"
#include "study/sweep_command.h"
#include "workspace/workdir_lock.h"
#include "experiments/experiment_registry.h"
#include "numerics/command_line.h"
#include "numerics/gsl_errors.h"
#include "numerics/random_source.h"
#include "driver/link_select.h"
#include "vision/display.h"
#ifdef GROUNDLAB_HAVE_YARP
#include "yarp/yarp_backend.h"
#include "yarp/yarp_port_check.h"
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

// OpenBLAS would start threads for our small products; they only add overhead
// and memory on the machines this runs on.
extern "C" void openblas_set_num_threads(int threads);

namespace {
int program_main(int argc, char** argv) {
  // A command line that cannot be run is refused here, before anything
  // is read or written.
  const program_options options = options_read(argc, argv);
  // A study runs its tasks as groundlab processes of their own, each in its
  // workspace; the sweep itself takes none of the program's options.
  if (options.sweep) {
    if (!options.sweep_args.help) return sweep_command(options.sweep_args);
    sweep_help();
    return 0;
  }
  if (options.help) {
    std::fputs(options_help(), stdout);
    return 0;
  }
  if (options.list) {
    std::fputs(experiment_table().c_str(), stdout);
    return 0;
  }
  if (options.run && options.run_args.help) {
    run_help();
    return 0;
  }
  // The settings file is read where the program was started, and before
  // anything runs, so that a bad one stops it with nothing done.
  learner_file learner;
  if (!options.learner.empty() && !learner_file_read("groundlab", options.learner, true, learner)) return 2;
  if (!options.workdir.empty() && chdir(options.workdir.c_str()) != 0)
    throw usage_error("cannot enter working directory " + quote(options.workdir) + ": " + std::strerror(errno));
  const std::unique_ptr<link_backend> backend = backend_named(options.world);
#ifdef GROUNDLAB_HAVE_YARP
  if (options.world == "yarp") {
    const std::string taken = yarp_local_port_taken();
    if (!taken.empty()) {
      std::fprintf(stderr,
                   "groundlab: the port name \"%s\" is already registered with the name server (another groundlab "
                   "on this network?); not starting\n",
                   taken.c_str());
      return 1;
    }
  }
#endif
  // The pipeline holds the lock too, and passes it down to its steps.
  const advisory_lock lock = workdir_lock("groundlab");
  if (!lock.held()) return 1;
  leftovers_clear();
  if (options.no_windows) display_windows_allow(false);
  openblas_set_num_threads(1);
  gsl_errors_install();
  // The clock in seconds, truncated to 32 bits, unless a seed was given.
  const std::uint32_t seed = options.seed ? *options.seed : static_cast<std::uint32_t>(std::time(nullptr));
  random_source random(seed);
  const run_context context{*backend, std::move(learner), random};
  const int status = options.run ? run_command(context, options.run_args, seed, lock) : menu_loop(context);
#ifdef GROUNDLAB_HAVE_YARP
  if (yarp_closes_left_running()) {
    std::fflush(nullptr);
    _exit(status);
  }
#endif
  return status;
}
}  // namespace

int main(int argc, char** argv) { return guarded_main("groundlab", argc, argv, program_main); }
