#include "rl/cacla_stored_settings.h"

#include "numerics/output_set.h"
#include "numerics/path_state.h"
#include "rl/cacla_weights.h"

#include <nlohmann/json.hpp>

namespace {

bool any_weights() {
  for (const char* dir : {actor_weights_dir, critic_weights_dir})
    if (!path_state_of(std::string(dir) + "W_0.txt").absent()) return true;
  return false;
}

}  // namespace

bool cacla_settings_effective(const nlohmann::json& overrides, const std::string& source, cacla_settings& effective,
                              std::string& error) {
  // A save killed half-way is completed first: its settings belong to its weights.
  output_set_recover(cacla_weights_set());
  cacla_settings stored;
  // A settings file left without weights (their directories removed to start
  // afresh) describes nothing.
  const bool weights = any_weights();
  // A settings file that is there but cannot be read (a link to nothing, a
  // circle of links) is refused as a bad one: the weights were trained with
  // settings the run cannot know.
  if (weights && !path_state_of(cacla_settings_file).absent() &&
      !cacla_settings_load(cacla_settings_file, stored, error)) {
    error += " (the settings stored with the weights); the run does not start";
    return false;
  }
  cacla_settings wanted = stored;
  if (!overrides.is_null()) {
    std::string why;
    if (!cacla_settings_apply(overrides, wanted, why)) {
      error = source + ": " + why;
      return false;
    }
  }
  const std::string field = weights ? cacla_settings_weights_conflict(stored, wanted) : "";
  if (!field.empty()) {
    const nlohmann::json a = cacla_settings_to_json(wanted), b = cacla_settings_to_json(stored);
    error = source + ": learner setting \"" + field + "\" is " + a.at(field).dump() +
            " but the weights in " + cacla_dir + " were trained with " + b.at(field).dump() +
            "; the run does not start (remove " + cacla_dir + " to train new weights)";
    return false;
  }
  effective = wanted;
  return true;
}
