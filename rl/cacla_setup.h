// The set-up shared by the three learner keys "l", "m" and "h", and the
// learner settings file a run is given (option --learner).
#pragma once

#include "link/link.h"
#include "nets/mlp.h"
#include "numerics/random_source.h"
#include "rl/cacla_settings.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

class cacla;

// A --learner file: its overrides (checked when read) apply over the stored
// settings in every learner run. The path should be absolute where it is
// handed on to other programs, as the pipeline does. None: an empty path.
struct learner_file {
  std::string path;
  nlohmann::json overrides;  // null: no file
};

// The settings of a learner run here: cacla_settings_effective with the
// --learner file's overrides. False with one line in error when refused.
bool cacla_run_settings(const learner_file& file, cacla_settings& effective, std::string& error);

// The learner's two networks as the settings shape them, freshly drawn: the
// critic (state, critic_hidden, 1) draws its initial weights before the
// actor (state, actor_hidden, 4).
struct cacla_networks {
  std::unique_ptr<mlp> critic, actor;
};
cacla_networks cacla_networks_make(random_source& random, const cacla_settings& settings);

// Takes the run's settings (cacla_run_settings: a refusal prints one
// "ERROR:" line and builds nothing), builds the robot connection, the
// critic (state, critic_hidden, 1), the actor (state, actor_hidden, 4) and
// the learner (drawing from random), in that order, runs the routine with the learner, then
// destroys the learner and the robot connection; the networks go last.
// used (if given) gets the settings. False when refused.
bool cacla_run(link_backend& backend, random_source& random, const learner_file& file, const std::function<void(cacla&)>& routine,
               cacla_settings* used = nullptr);
