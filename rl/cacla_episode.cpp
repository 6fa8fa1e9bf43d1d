#include "rl/cacla_episode.h"

#include "rl/vector_helpers.h"

#include <cmath>
#include <cstdio>

void set_one_hot(gsl_vector* v, int index) {
  gsl_vector_set_zero(v);
  gsl_vector_set(v, static_cast<std::size_t>(index), 1.0);
}

bool episode_scene(cacla& learner) {
  learner.robot->scene_reset();
  learner.robot->scene_make(nullptr, nullptr);
  if (learner.robot->link_lost()) learner.halt("the simulator stopped answering");
  return !learner.halted();
}

void command_print(int n, int action, int location) {
  std::printf("%d COMMAND: %s %s \n", n, action_name(action), location_name(location));
}

train_episode_result train_episode(cacla& learner, const gsl_vector* location, const gsl_vector* action,
                                   const std::function<double()>& step) {
  train_episode_result result;
  sim_robot& robot = *learner.robot;
  const bool pushing = gsl_vector_get(action, 2) == 1.0;
  int budget = learner.settings.episode_steps;
  do {
    const double r = step ? step() : learner.train_step(location, action);
    if (learner.halted()) break;
    result.reward_sum += r;
    result.steps += 1;
    budget -= 1;
    // Checked in this order, stopping at the first that holds.
    const bool spoilt =
        std::fabs(r) == 0.5 || robot.others_moved(location) || (!pushing && robot.target_moved(location));
    if (spoilt && budget > train_episode_tail) budget = train_episode_tail;
    if (learner.touch_reached()) break;
    if (robot.link_lost()) {
      learner.halt("the simulator stopped answering");
      break;
    }
  } while (budget > 0);
  return result;
}

command_pair replay_command(int k) { return {k / 3, k % 3}; }

replay_result replay_episode(cacla& learner, int k, int n, const std::function<void(int, double)>& after_step) {
  replay_result result;
  const command_pair c = replay_command(k);
  vector_owner location = make_vector(3), action = make_vector(3);
  set_one_hot(location.get(), c.location);
  set_one_hot(action.get(), c.action);
  if (!episode_scene(learner)) return result;
  command_print(n, c.action, c.location);
  for (int step = 0; step < replay_episode_steps; ++step) {
    const double r = learner.test_step(location.get(), action.get());
    if (learner.halted()) break;
    result.reward_sum += r;
    result.last_reward = r;
    result.light_touch = result.light_touch || (c.action == 1 && learner.touched_target());
    if (after_step) after_step(step, r);
  }
  return result;
}
