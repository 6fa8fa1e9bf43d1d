/*
 * Gathers the result sets of scenes, classifier runs, sweeps, weights, registered experiments and
 * the replay into one list, built afresh on each call. A newly added set needs its own entry here,
 * or code working from this list will not know it.
 */
#include "experiments/records/result_sets.h"

#include "experiments/perceptrons/classifier_run.h"
#include "experiments/perceptrons/hidden_size_sweep.h"
#include "experiments/records/registered_set.h"
#include "experiments/replay/replay_pictures.h"
#include "experiments/scenes/scene_classifier.h"
#include "experiments/scenes/scene_collection.h"
#include "rl/cacla_weights.h"

std::vector<result_set> result_sets() {
  // The replay's set uses its default directory, "replay", the same as the default in
  // watch_options.
  return {scene_collection_set(),
          scene_weight_set(),
          scene_evaluation_set(),
          classifier_run_set(mlp_experimental_setup),
          classifier_run_set(mlp_lang_setup),
          sweep_set(actor_sweep_setup),
          sweep_set(critic_sweep_setup),
          cacla_weights_set(),
          registered_set("experimental"),
          registered_set("lang-hidden"),
          registered_set("action-sequences"),
          registered_set("critic-data"),
          registered_set("esn-weights"),
          replay_picture_set()};
}
