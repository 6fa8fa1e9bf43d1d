#include "numerics/directories.h"
#include "numerics/failure_line.h"
#include "numerics/random_source.h"
#include "rl/cacla_episode.h"
#include "rl/cacla_runs.h"
#include "rl/cacla_weights.h"
#include "rl/log_file.h"
#include "rl/vector_helpers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int train_episodes = 300;
constexpr const char* rewards_path = "./m2/rewardc.txt";
constexpr const char* step_log_paths[4] = {"./critic_input.txt", "./critic_desired.txt", "./actor_input.txt",
                                           "./actor_desired.txt"};

file_owner open_or_say(const char* path, const char* mode) {
  file_owner f(std::fopen(path, mode));
  if (!f)
    failure_line("ERROR: cannot open \"%s\" for %s: %s; cacla_train does not start\n", path,
                 mode[0] == 'a' ? "appending" : "writing", std::strerror(errno));
  return f;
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

 private:
  cacla& learner_;
  file_owner files_[4];
};

}  // namespace

void cacla_train(cacla& learner) {
  std::vector<int> episode_steps;
  cacla_train_counting(learner, episode_steps);
}

void cacla_train_counting(cacla& learner, std::vector<int>& episode_steps) {
  learner.resume();
  // Weights first: a run that cannot start must not touch the logs.
  if (!cacla_weights_load(learner) || !learner.files_ready()) return;
  make_parent_directories(rewards_path);
  file_owner rewards = open_or_say(rewards_path, "a");
  if (!rewards) return;
  step_logs logs(learner);
  if (!logs.open()) return;

  vector_owner location = make_vector(3), action = make_vector(3);
  for (int n = train_episodes; n >= 1; --n) {
    const int location_index = random_draw() % 3;
    set_one_hot(location.get(), location_index);
    // Push about 5 times in 9, point and touch about 2 times in 9 each.
    const int first = random_draw() % 3;
    const int action_index = first == 0 ? 2 : random_draw() % 3;
    set_one_hot(action.get(), action_index);

    if (!episode_scene(learner)) return;
    command_print(n, action_index, location_index);
    const train_episode_result episode = train_episode(learner, location.get(), action.get());
    // An episode cut short by a lost simulator is not recorded, and the
    // weights saved last are kept.
    if (learner.halted()) return;

    if (n % 10 == 0 && cacla_weights_save(learner)) std::printf("...saved\n");
    std::fprintf(rewards.get(), "%d %d %f \n", action_index, location_index, episode.reward_sum);
    std::fflush(rewards.get());
    episode_steps.push_back(episode.steps);
  }
  cacla_weights_save(learner);
}
