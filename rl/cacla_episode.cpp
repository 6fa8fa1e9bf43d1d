/*
 * Runs whole episodes by repeating the learner's single steps and watching the task's record
 * through a reference, so that each loop sees what its last step changed.
 */
#include "rl/cacla_episode.h"

#include <cstdio>

void command_print(int n, arm_command c) { std::printf("%d COMMAND: %s %s \n", n, name_of(c.action), name_of(c.location)); }

const arm_episode_record& train_episode(cacla& learner) {
  const arm_episode_record& record = learner.task.record();
  do learner.train_step();
  while (!learner.halted() && !record.terminated && !record.truncated);
  return record;
}

arm_episode_record replay_episode(cacla& learner, int k, int n, const std::function<void(int, double)>& after_step) {
  const arm_command c = replay_command(k);
  // A refused reset prints no command line and never calls after_step.
  if (!learner.task.reset(c, arm_episode_kind::replay)) return learner.task.record();
  command_print(n, c);
  const arm_episode_record& record = learner.task.record();
  while (!record.truncated) {
    const double r = learner.test_step();
    if (learner.halted()) break;
    // The record has already counted this step, hence the - 1: the first call gets index 0.
    if (after_step) after_step(record.steps - 1, r);
  }
  return record;
}
