// groundlab-replay: watches what the arm has learnt. In the working
// directory it loads the learner's weights ("./cacla/actor/",
// "./cacla/critic/"), runs the nine replay episodes of key "m" on the
// built-in world and writes into "replay/" a filmstrip of each episode
// ("<action>-<location>.png"), the hand's distance to its target per step
// ("distance.txt") and its plot ("distance.png"). It prints one line per
// episode; the learner's own console lines go to "replay/replay.log".
//
//   groundlab-replay [--camera] [--workdir DIR]
#include "driver/replay_film.h"
#include "driver/replay_plot.h"
#include "nets/activ_function.h"
#include "nets/mlp.h"
#include "rl/cacla_episode.h"
#include "numerics/gsl_errors.h"
#include "rl/cacla_weights.h"
#include "vision/display.h"
#include "world/builtin_backend.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

extern "C" void openblas_set_num_threads(int threads);

namespace {

const char* const usage =
    "usage: groundlab-replay [--camera] [--workdir DIR]\n"
    "  --camera       film through the robot's right camera instead of the onlooker's view\n"
    "  --workdir DIR  the working directory holding ./cacla/actor/ and ./cacla/critic/\n";

// The learner's console lines go to a log while this program's own lines
// stay on standard output.
class stdout_to_log {
 public:
  explicit stdout_to_log(const char* path) {
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    if (saved < 0) return;
    report_ = fdopen(saved, "w");
    if (!report_ || !std::freopen(path, "w", stdout)) {
      if (report_) std::fclose(report_);
      report_ = nullptr;
    }
  }
  ~stdout_to_log() {
    if (report_) std::fclose(report_);
  }
  stdout_to_log(const stdout_to_log&) = delete;
  stdout_to_log& operator=(const stdout_to_log&) = delete;
  FILE* report() const { return report_; }

 private:
  FILE* report_ = nullptr;
};

bool has_weights(const char* dir) { return std::filesystem::exists(std::string(dir) + "W_0.txt"); }

}  // namespace

int main(int argc, char** argv) {
  watch_options options;
  std::string workdir;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--camera") == 0) {
      options.robot_camera = true;
    } else if (std::strcmp(argv[i], "--workdir") == 0 && i + 1 < argc) {
      workdir = argv[++i];
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(usage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "groundlab-replay: unknown argument \"%s\"\n%s", argv[i], usage);
      return 2;
    }
  }
  if (!workdir.empty() && chdir(workdir.c_str()) != 0) {
    std::fprintf(stderr, "groundlab-replay: cannot enter working directory \"%s\": %s\n", workdir.c_str(),
                 std::strerror(errno));
    return 2;
  }
  for (const char* dir : {actor_weights_dir, critic_weights_dir}) {
    if (!has_weights(dir)) {
      std::fprintf(stderr, "groundlab-replay: no weights in \"%s\" (train with key l first)\n", dir);
      return 1;
    }
  }
  std::error_code error;
  std::filesystem::create_directories(options.directory, error);
  if (error) {
    std::fprintf(stderr, "groundlab-replay: cannot create \"%s/\": %s\n", options.directory.c_str(),
                 error.message().c_str());
    return 1;
  }
  openblas_set_num_threads(1);
  gsl_errors_install();
  display_windows_allow(false);

  const std::string log_path = options.directory + "/replay.log";
  stdout_to_log log(log_path.c_str());
  FILE* report = log.report() ? log.report() : stderr;

  sim_world& world = builtin_world();
  auto robot = std::make_unique<sim_robot>(builtin_link_backend());
  // Built as key "m" builds them; the loaded weights replace the drawn ones.
  auto critic = std::make_unique<mlp>(layer_sizes_vector(12, 20, 1), std::make_unique<activ_function_tanh>(), false);
  auto actor = std::make_unique<mlp>(layer_sizes_vector(12, 40, 4), std::make_unique<activ_function_tanh>(), false);
  cacla learner(actor.get(), critic.get(), robot.get());
  cacla_weights_load(learner);

  const std::vector<watched_episode> episodes = watch_replay(learner, world, options);
  std::fflush(stdout);
  for (const watched_episode& e : episodes) print_watched(e, report);
  const bool plotted =
      plot_distances(episodes, options.directory + "/distance.txt", options.directory + "/distance.png");
  std::fflush(stdout);
  if (learner.halted() || episodes.size() != static_cast<std::size_t>(replay_commands)) {
    std::fprintf(report, "groundlab-replay: the replay ended early; see %s\n", log_path.c_str());
    return 1;
  }
  if (!plotted) {
    std::fprintf(report, "groundlab-replay: no distance plot; see %s\n", log_path.c_str());
    return 1;
  }
  std::fflush(report);
  return 0;
}
