/*
 * Loads a trained actor from a workspace and runs it on one observation at a time. The constructor
 * checks the directory, the save journal, the weight files and the settings in that order, then
 * builds a network from those settings and copies the stored weights in. Each check that fails
 * leaves through refuse as std::invalid_argument, so act has a filled network to run.
 */
#include "python/trained_actor.h"

#include "numerics/failure_line.h"
#include "numerics/matrix_file.h"
#include "numerics/path_state.h"
#include "numerics/random_source.h"
#include "numerics/weight_files.h"
#include "rl/cacla_setup.h"
#include "rl/cacla_weights.h"

#include <stdexcept>
#include <vector>

namespace {

[[noreturn]] void refuse(const std::string& line) { throw std::invalid_argument(line); }

}  // namespace

trained_actor::trained_actor(const std::string& workspace) {
  const path_state place = path_state_of(workspace);
  if (!place.directory())
    refuse("\"" + workspace + "\" is no workspace: " +
           (place.absent()    ? std::string("no such directory")
            : place.damaged() ? place.reason
                              : "not a directory"));
  // "w" and "w/" both give "w/cacla/".
  const std::string cacla = workspace + (workspace.back() == '/' ? "" : "/") + "cacla/";
  // A save cut short is completed by the next learner run there; until
  // then the weights may be half old, half new.
  const std::string journal = cacla + "weights.journal";
  // Anything but a plain absence refuses, so a journal path that cannot be examined counts as a
  // cut-short save too.
  if (!path_state_of(journal).absent())
    refuse("\"" + journal + "\" holds a save of the weights that was cut short; any learner key run in \"" + workspace +
           "\" completes it");
  weights_dir_ = cacla + "actor/";
  std::string missing, why;
  const weight_dir_state state = weight_dir_inspect(weights_dir_, missing, why);
  if (state == weight_dir_state::none)
    refuse("\"" + weights_dir_ + "\" holds no weights: no actor was trained in \"" + workspace +
           "\" (key l trains one)");
  const std::string refusal = weight_dir_refusal(state, weights_dir_, missing, why);
  if (!refusal.empty()) refuse(refusal);

  const std::string stored = cacla + "settings.json";
  std::string error;
  // Without a stored file settings_ keeps its defaults. This must come before the networks are
  // made from settings_.
  if (!path_state_of(stored).absent() && !cacla_settings_load(stored, settings_, error))
    refuse(error + " (the settings stored with the weights); the run does not start");

  // Drawn, then replaced by the stored weights, as the programs build it.
  random_source random;
  cacla_networks nets = cacla_networks_make(random, settings_);
  actor_ = std::move(nets.actor);
  const std::vector<std::string> files = weight_files(weights_dir_, actor_->weights.size());
  std::vector<matrix_owner> loaded;
  // Must exist before the reads, so that the reason of a failed one can be quoted.
  failure_capture capture;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The expected shape comes from the network just built; gsl_matrix_memcpy below needs equal
    // sizes.
    matrix_owner m = read_matrix_exact(files[i], actor_->weights[i]->size1, actor_->weights[i]->size2);
    if (!m) refuse(capture.reason().value_or("\"" + files[i] + "\" cannot be read"));
    loaded.push_back(std::move(m));
  }
  for (std::size_t i = 0; i < loaded.size(); ++i) gsl_matrix_memcpy(actor_->weights[i].get(), loaded[i].get());
}

vector_owner trained_actor::act(const gsl_vector* observation) {
  failure_capture capture;
  // An empty result becomes an exception, so the caller never receives a null vector.
  vector_owner out = actor_->forward_vector(observation);
  if (!out) refuse(capture.reason().value_or("the actor takes no such observation"));
  return out;
}
