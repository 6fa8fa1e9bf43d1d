#include "rl/cacla_weights.h"

void cacla_weights_load(cacla& learner) {
  learner.actor->load_weights(actor_weights_dir);
  learner.critic->load_weights(critic_weights_dir);
}

bool cacla_weights_save(cacla& learner) {
  const bool actor_saved = learner.actor->save_weights(actor_weights_dir);
  const bool critic_saved = learner.critic->save_weights(critic_weights_dir);
  return actor_saved && critic_saved;
}
