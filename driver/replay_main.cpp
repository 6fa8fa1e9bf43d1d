// groundlab-replay: watches what the arm has learnt (see
// driver/replay_program.h). Runs the registered experiment "replay-film" in
// the working directory and appends its record to results.jsonl.
//
//   groundlab-replay [--camera] [--workdir DIR] [--learner FILE]
#include "driver/leftovers.h"
#include "driver/replay_program.h"
#include "driver/workdir_lock.h"
#include "experiments/run_record.h"
#include "numerics/gsl_errors.h"
#include "rl/cacla_setup.h"
#include "vision/display.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

extern "C" void openblas_set_num_threads(int threads);

int main(int argc, char** argv) {
  std::string workdir, learner;
  experiment_arguments args;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--workdir") == 0 && i + 1 < argc) {
      workdir = argv[++i];
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(replay_program_usage, stdout);
      return 0;
    } else if (std::strcmp(argv[i], "--learner") == 0 && i + 1 < argc) {
      learner = argv[++i];
    } else if (std::strcmp(argv[i], "--camera") == 0) {
      args.push_back(argv[i]);
    } else {
      std::fprintf(stderr, "groundlab-replay: unknown argument \"%s\"\n%s", argv[i], replay_program_usage);
      return 2;
    }
  }
  // Read where the program was started, before anything runs.
  if (!learner.empty()) {
    nlohmann::json overrides;
    std::string error;
    if (!cacla_settings_read(learner, overrides, error)) {
      std::fprintf(stderr, "groundlab-replay: %s\n", error.c_str());
      return 2;
    }
    cacla_learner_file_use(learner, std::move(overrides));
  }
  if (!workdir.empty() && chdir(workdir.c_str()) != 0) {
    std::fprintf(stderr, "groundlab-replay: cannot enter working directory \"%s\": %s\n", workdir.c_str(),
                 std::strerror(errno));
    return 2;
  }
  if (!workdir_lock("groundlab-replay")) return 1;
  leftovers_clear();
  openblas_set_num_threads(1);
  gsl_errors_install();
  display_windows_allow(false);
  return run_recorded(*experiment_by_name("replay-film"), args);
}
