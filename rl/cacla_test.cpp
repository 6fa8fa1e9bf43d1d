/*
 * Replays a fixed series of commands with the stored weights and writes one reward line for each,
 * handing over file and records only after a complete run.
 */
#include "numerics/atomic_file.h"
#include "numerics/workspace_files.h"
#include "rl/cacla_episode.h"
#include "rl/cacla_runs.h"
#include "rl/cacla_weights.h"

#include <cstdio>

void cacla_test(cacla& learner) {
  std::vector<arm_episode_record> episodes;
  cacla_test_noting(learner, episodes);
}

void cacla_test_noting(cacla& learner, std::vector<arm_episode_record>& episodes) {
  learner.resume();
  if (!cacla_weights_load(learner) || !learner.files_ready()) return;
  atomic_file rewards(m2_reward_file);
  if (!rewards.stream()) return;
  // Records gather here first, so a halted run or a failed commit leaves the caller's vector as it
  // was.
  std::vector<arm_episode_record> noted;
  for (int k = 0; k < replay_commands; ++k) {
    // The last argument counts down from replay_commands to 1.
    const arm_episode_record episode = replay_episode(learner, k, replay_commands - k);
    // A run cut short keeps the reward file of the last complete run.
    if (learner.halted()) return;
    const arm_command c = replay_command(k);
    std::fprintf(rewards.stream(), "%d %d %f \n", index_of(c.action), index_of(c.location), episode.reward_sum);
    noted.push_back(episode);
  }
  if (rewards.commit()) episodes.insert(episodes.end(), noted.begin(), noted.end());
}
