// The actor that key l trained in a workspace, read as the learner's runs
// read it: its weights in WORKSPACE/cacla/actor/ under the settings stored
// beside them in WORKSPACE/cacla/settings.json (the defaults where there is
// none). Nothing in the workspace is written.
#pragma once

#include "nets/mlp.h"
#include "rl/cacla_settings.h"

#include <memory>
#include <string>

class trained_actor {
 public:
  // Throws std::invalid_argument with one line when the workspace holds no
  // actor, or damaged weights or settings (in the learner's own words).
  explicit trained_actor(const std::string& workspace);

  // The actor's output (4 values, -1 .. 1) for an observation of
  // settings().state_size() values.
  vector_owner act(const gsl_vector* observation);

  const cacla_settings& settings() const { return settings_; }
  const std::string& weights_dir() const { return weights_dir_; }

 private:
  cacla_settings settings_;
  std::string weights_dir_;
  std::unique_ptr<mlp> actor_;
};
