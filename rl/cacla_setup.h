// The set-up shared by the three learner keys "l", "m" and "h", and the
// learner settings file of the process (option --learner).
#pragma once

#include "rl/cacla_settings.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <string>

class cacla;

// The --learner file of this process: its overrides (checked when read)
// apply over the stored settings in every learner run. path should be
// absolute, as the pipeline hands it to its steps.
void cacla_learner_file_use(const std::string& path, nlohmann::json overrides);
// The path given to cacla_learner_file_use; empty when none.
const std::string& cacla_learner_file();

// The settings of a learner run here: cacla_settings_effective with the
// --learner file's overrides. False with one line in error when refused.
bool cacla_run_settings(cacla_settings& effective, std::string& error);

// Takes the run's settings (cacla_run_settings: a refusal prints one
// "ERROR:" line and builds nothing), builds the robot connection, the
// critic (state, critic_hidden, 1), the actor (state, actor_hidden, 4) and
// the learner, in that order, runs the routine with the learner, then
// destroys the learner and the robot connection; the networks go last.
// used (if given) gets the settings. False when refused.
bool cacla_run(const std::function<void(cacla&)>& routine, cacla_settings* used = nullptr);
