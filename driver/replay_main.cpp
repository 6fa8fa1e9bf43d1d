// groundlab-replay: watches what the arm has learnt (see
// experiments/replay/replay_program.h). Runs the registered experiment "replay-film" in
// the working directory and appends its record to results.jsonl.
//
//   groundlab-replay [--camera] [--workdir DIR] [--learner FILE]
#include "driver/main_guard.h"
#include "driver/options.h"
#include "driver/replay_options.h"
#include "workspace/leftovers.h"
#include "experiments/replay/replay_program.h"
#include "workspace/workdir_lock.h"
#include "experiments/records/run_record.h"
#include "numerics/command_line.h"
#include "numerics/gsl_errors.h"
#include "vision/display.h"
#include "world/builtin_backend.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

extern "C" void openblas_set_num_threads(int threads);

namespace {
int program_main(int argc, char** argv) {
  const replay_options options = replay_options_read(argc, argv);
  if (options.help) {
    std::fputs(replay_program_usage, stdout);
    return 0;
  }
  // Read where the program was started, before anything runs.
  learner_file file;
  if (!options.learner.empty() && !learner_file_read("groundlab-replay", options.learner, false, file)) return 2;
  if (!options.workdir.empty() && chdir(options.workdir.c_str()) != 0)
    throw usage_error("cannot enter working directory " + quote(options.workdir) + ": " + std::strerror(errno));
  const advisory_lock lock = workdir_lock("groundlab-replay");
  if (!lock.held()) return 1;
  leftovers_clear();
  openblas_set_num_threads(1);
  gsl_errors_install();
  display_windows_allow(false);
  // The film is made on a built-in world of its own.
  builtin_backend backend;
  // The networks are drawn, unseeded, before the stored weights replace them.
  random_source random;
  const run_context context{backend, std::move(file), random};
  return run_recorded(context, *experiment_by_name("replay-film"), options.args);
}
}  // namespace

int main(int argc, char** argv) { return guarded_main("groundlab-replay", argc, argv, program_main); }
