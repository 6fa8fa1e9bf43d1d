#include "numerics/matrix_file.h"
#include "numerics/workspace_files.h"
#include "rl/cacla_episode.h"
#include "rl/cacla_runs.h"
#include "rl/cacla_weights.h"

#include <cstdio>

void cacla_lang(cacla& learner) {
  learner.resume();
  if (!cacla_weights_load(learner) || !learner.files_ready()) return;
  // The first hidden layer's units, its bias unit included.
  const auto hidden_units = static_cast<std::size_t>(gsl_vector_get(learner.actor->layer_sizes.get(), 1));
  const std::size_t columns = replay_commands * replay_episode_steps;
  matrix_owner hidden = make_matrix(hidden_units, columns);
  matrix_owner desired = make_matrix(3, columns);
  std::size_t c = 0;
  for (int k = 0; k < replay_commands; ++k) {
    const int action_index = index_of(replay_command(k).action);
    replay_episode(learner, k, replay_commands - k, [&](int, double) {
      // The actor's last forward pass saw the state before this step's move.
      const gsl_matrix* h = learner.actor->hidden.get();
      for (std::size_t i = 0; i < hidden_units && h && i < h->size1; ++i) at(hidden.get(), i, c) = at(h, i, 0);
      at(desired.get(), static_cast<std::size_t>(action_index), c) = 1.0;
      ++c;
    });
    // A run cut short writes no data set.
    if (learner.halted()) return;
  }
  if (!write_matrix(desired.get(), lang_lang_desired_3_randstart_file)) return;
  write_matrix(hidden.get(), lang_lang_hidden_3_randstart_file);
}
