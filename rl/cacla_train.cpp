#include "numerics/directories.h"
#include "numerics/failure_line.h"
#include "numerics/random_source.h"
#include "numerics/workspace_files.h"
#include "rl/cacla_episode.h"
#include "rl/cacla_runs.h"
#include "rl/cacla_weights.h"
#include "numerics/checked_stream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int train_episodes = 300;
constexpr const char* step_log_paths[4] = {top_critic_input_file, top_critic_desired_file, top_actor_input_file,
                                           top_actor_desired_file};

checked_stream open_or_say(const char* path, const char* mode) {
  checked_stream f(path, mode);
  if (!f)
    failure_line("ERROR: cannot open \"%s\" for %s: %s; cacla_train does not start\n", path,
                 mode[0] == 'a' ? "appending" : "writing", std::strerror(f.error()));
  return f;
}

// A log that cannot take its lines ends the run: one line naming it and the
// system's reason, and the weights saved last stay.
bool written_or_say(const char* path, const checked_stream& f) {
  if (!f.error() && !std::ferror(f.get())) return true;
  failure_line("ERROR: cannot write \"%s\": %s; the run ends early\n", path,
               std::strerror(f.error() ? f.error() : EIO));
  return false;
}

// Hands the step logs to the learner for the run and takes them back after.
class step_logs {
 public:
  explicit step_logs(cacla& learner) : learner_(learner) {}
  ~step_logs() {
    learner_.critic_input_log = learner_.critic_desired_log = nullptr;
    learner_.actor_input_log = learner_.actor_desired_log = nullptr;
  }
  bool open() {
    for (int i = 0; i < 4; ++i) {
      files_[i] = open_or_say(step_log_paths[i], "w");
      if (!files_[i]) return false;
    }
    learner_.critic_input_log = files_[0].get();
    learner_.critic_desired_log = files_[1].get();
    learner_.actor_input_log = files_[2].get();
    learner_.actor_desired_log = files_[3].get();
    return true;
  }
  // Whether every line so far was taken (buffered lines are checked when
  // they are written out, or by close).
  bool written() const {
    for (int i = 0; i < 4; ++i)
      if (!written_or_say(step_log_paths[i], files_[i])) return false;
    return true;
  }
  bool close() {
    for (int i = 0; i < 4; ++i) files_[i].flush();
    return written();
  }

 private:
  cacla& learner_;
  checked_stream files_[4];
};

}  // namespace

void cacla_train(cacla& learner) {
  std::vector<arm_episode_record> episodes;
  cacla_train_noting(learner, episodes);
}

void cacla_train_noting(cacla& learner, std::vector<arm_episode_record>& episodes) {
  learner.resume();
  // Weights first: a run that cannot start must not touch the logs.
  if (!cacla_weights_load(learner) || !learner.files_ready()) return;
  if (!make_parent_directories(m2_rewardc_file)) {
    failure_line("ERROR: cannot open \"%s\" for appending: %s; cacla_train does not start\n", m2_rewardc_file,
                 std::strerror(errno));
    return;
  }
  checked_stream rewards = open_or_say(m2_rewardc_file, "a");
  if (!rewards) return;
  step_logs logs(learner);
  if (!logs.open()) return;

  for (int n = train_episodes; n >= 1; --n) {
    const int location_index = learner.random.draw() % 3;
    // Push about 5 times in 9, point and touch about 2 times in 9 each.
    const int first = learner.random.draw() % 3;
    const int action_index = first == 0 ? 2 : learner.random.draw() % 3;
    const arm_command command = command_of(action_index, location_index);

    if (!learner.task.reset(command, arm_episode_kind::training)) return;
    command_print(n, command);
    const arm_episode_record episode = train_episode(learner);
    // An episode cut short by a lost simulator is not recorded, and the
    // weights saved last are kept.
    if (learner.halted()) return;
    // A full disk ends the run at the first failed write: the weights are
    // not saved after logs that lack lines.
    if (!logs.written()) return;

    std::fprintf(rewards.get(), "%d %d %f \n", action_index, location_index, episode.reward_sum);
    episodes.push_back(episode);
    rewards.flush();
    if (!written_or_say(m2_rewardc_file, rewards)) return;
    if (n % 10 == 0) {
      if (!cacla_weights_save(learner)) return;
      std::printf("...saved\n");
    }
  }
  if (!logs.close()) return;
  cacla_weights_save(learner);
}
