#include "experiments/replay/replay_program.h"

#include "experiments/replay/replay_film.h"
#include "experiments/replay/replay_pictures.h"
#include "experiments/replay/replay_plot.h"
#include "experiments/records/run_record.h"
#include "nets/activ_function.h"
#include "nets/mlp.h"
#include "numerics/command_line.h"
#include "numerics/failure_line.h"
#include "numerics/printable_text.h"
#include "rl/cacla_episode.h"
#include "rl/cacla_setup.h"
#include "rl/cacla_weights.h"
#include "world/builtin_backend.h"

#include <nlohmann/json.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

const char* const replay_program_usage =
    "usage: groundlab-replay [--camera] [--workdir DIR] [--learner FILE]\n"
    "  --camera        film through the robot's right camera instead of the onlooker's view\n"
    "  --workdir DIR   the working directory holding ./cacla/actor/ and ./cacla/critic/\n"
    "  --learner FILE  learner settings over those stored with the weights; a field that\n"
    "                  changes what the weights mean must agree with them\n";

namespace {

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

// What the pipeline and results.jsonl keep of the nine episodes; pictures:
// those this run published.
void note_figures(const std::vector<watched_episode>& episodes, const std::vector<std::string>& pictures,
                  run_record& record) {
  for (const watched_episode& e : episodes) {
    const double final_distance = e.distances.empty() ? 0.0 : e.distances.back();
    record.figure_append("episodes", {e.action, e.location, e.reward_sum, final_distance, e.touched, e.moved});
  }
  record.figure("pictures", pictures);
}

// The nine filmstrips, the distance table and its picture, published
// together; false with error set when one could not be made or written
// (every earlier file is then as it was).
bool publish_pictures(const std::vector<watched_episode>& episodes, const watch_options& options,
                      std::vector<std::string>& published, std::string& error) {
  const result_set set = replay_picture_set(options.directory);
  std::vector<std::pair<std::string, std::string>> members;
  for (std::size_t k = 0; k < episodes.size(); ++k) {
    if (!episodes[k].film_error.empty()) {
      error = episodes[k].film_error;
      return false;
    }
    members.push_back({set.targets[k], episodes[k].film});
  }
  const std::string data = options.directory + "/distance.txt", png = options.directory + "/distance.png";
  std::string table, picture;
  if (!plot_distances(episodes, png, table, picture, error)) return false;
  members.push_back({data, std::move(table)});
  members.push_back({png, std::move(picture)});
  output_set files(set, true);
  for (const auto& [target, bytes] : members) {
    FILE* out = files.add(target);
    if (out) std::fwrite(bytes.data(), 1, bytes.size(), out);
  }
  if (!files.commit()) {
    error = files.error();
    return false;
  }
  for (const auto& [target, bytes] : members)
    if (target.size() > 4 && target.compare(target.size() - 4, 4, ".png") == 0) published.push_back(target);
  std::sort(published.begin(), published.end());
  return true;
}

}  // namespace

int replay_program(const run_context& context, run_record& record, const experiment_arguments& args) {
  watch_options options;
  for (const std::string& arg : args) {
    if (arg == "--camera") {
      options.robot_camera = true;
    } else {
      throw usage_error("unknown option " + quote(arg) + " (see --help)");
    }
  }
  // The weights are judged as keys l and m judge them: a directory a user
  // damaged is said to be damaged, not taken for one never trained.
  for (const std::string dir : {actor_weights_dir, critic_weights_dir}) {
    std::string missing, why, refusal;
    switch (weight_dir_inspect(dir, missing, why)) {
      case weight_dir_state::none: refusal = "no weights in \"" + dir + "\" (train with key l first)"; break;
      case weight_dir_state::damaged: refusal = why + "; nothing is filmed"; break;
      case weight_dir_state::missing_file:
        refusal = "\"" + missing + "\" is missing beside the other weights in \"" + dir + "\"; nothing is filmed";
        break;
      case weight_dir_state::complete: break;
    }
    if (!refusal.empty()) {
      std::fprintf(stderr, "groundlab-replay: %s\n", printable_text(refusal).c_str());
      failure_note("groundlab-replay: " + refusal);
      return 1;
    }
  }
  cacla_settings settings;
  std::string refused;
  if (!cacla_run_settings(context.learner, settings, refused)) {
    std::fprintf(stderr, "groundlab-replay: %s\n", refused.c_str());
    failure_note("groundlab-replay: " + refused);
    return 2;
  }
  record.figure("learner", cacla_settings_to_json(settings));
  // Filmed on a built-in world of its own, whatever the run's backend.
  sim_world world;
  builtin_backend backend(world);
  auto robot = std::make_unique<sim_robot>(backend);
  // Built as key "m" builds them; the loaded weights replace the drawn ones.
  const cacla_networks nets = cacla_networks_make(context.random, settings);
  cacla learner(nets.actor.get(), nets.critic.get(), robot.get(), context.random, settings);
  // A damaged weight file was named in one line; nothing is filmed.
  if (!cacla_weights_load(learner)) return 1;

  std::error_code error;
  std::filesystem::create_directories(options.directory, error);
  if (error) {
    std::fprintf(stderr, "groundlab-replay: cannot create \"%s/\": %s\n", options.directory.c_str(),
                 error.message().c_str());
    failure_note("groundlab-replay: cannot create \"" + options.directory + "/\": " + error.message());
    return 1;
  }

  const std::string log_path = options.directory + "/replay.log";
  stdout_to_log log(log_path.c_str());
  FILE* report = log.report() ? log.report() : stderr;


  const std::vector<watched_episode> episodes = watch_replay(learner, world, options);
  std::fflush(stdout);
  for (const watched_episode& e : episodes) print_watched(e, report);
  std::fflush(report);
  // A replay that failed publishes nothing: the last complete one stays.
  std::string failed;
  std::vector<std::string> published;
  if (learner.halted() || episodes.size() != static_cast<std::size_t>(replay_commands))
    failed = "the replay ended early (see " + log_path + "); no picture was replaced";
  else if (!publish_pictures(episodes, options, published, failed))
    failed += "; no picture was replaced";
  note_figures(episodes, published, record);
  if (!failed.empty()) {
    std::fprintf(stderr, "groundlab-replay: %s\n", printable_text(failed).c_str());
    failure_note("groundlab-replay: " + failed);
    return 1;
  }
  return 0;
}
