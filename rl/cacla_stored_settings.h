// The learner settings the weights in "./cacla/" were trained with, kept
// beside them in "./cacla/settings.json" and published with them as one
// unit (cacla_weights_save), and the settings of a run made from them.
#pragma once

#include "numerics/workspace_files.h"
#include "rl/cacla_settings.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

// The settings of a learner run in the working directory: those stored
// beside the weights with the overrides (the fields of a --learner file,
// named by source) applied over them. Weights without a settings file, as
// older workspaces have them, were trained with the defaults; without
// weights nothing is stored and the overrides apply over the defaults.
// False, with one line in error, when the stored file is unreadable or
// invalid, or when the overrides contradict the stored settings on a field
// that fixes what the weights mean (cacla_settings_weights_conflict).
bool cacla_settings_effective(const nlohmann::json& overrides, const std::string& source, cacla_settings& effective,
                              std::string& error);
