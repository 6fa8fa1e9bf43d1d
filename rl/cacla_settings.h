// Every number and choice of the learner, as data: a researcher overrides
// any subset from a JSON file ("--learner FILE") instead of editing code.
// The defaults are the learner as it has always run.
#pragma once

#include "task/arm_task_rules.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

struct cacla_settings {
  // When the actor is trained towards the step made: "critic-rise" when the
  // critic values the new state above the old one, "td-error" when
  // r + gamma * critic(s') - critic(s) > 0.
  enum class actor_update_rule { critic_rise, td_error };
  // What the actor is trained towards: the step commanded (after the +-1
  // clip) or the step the joints actually made, normalised.
  enum class actor_target_rule { step_commanded, step_reached };
  // The task's rules the settings file holds too (task/arm_task_rules.h).
  using state_encoding = arm_observation_kind;
  using touch_reward_rule = ::touch_reward_rule;
  using touch_contact_rule = ::touch_contact_rule;
  using touch_distance_rule = ::touch_distance_rule;
  using touch_goal_rule = ::touch_goal_rule;
  // Exploring steps: uniform noise of half-width (d - 0.1) * width scale
  // replaces the actor's step, or Gaussian noise is added to it.
  enum class exploration_rule { replace, gaussian };
  // Defaults, values and meanings: the table in rl/cacla_setting_fields.cpp.
  actor_update_rule actor_update;
  actor_target_rule actor_target;
  state_encoding state;
  exploration_rule exploration;
  double exploration_probability;
  // The share of exploring steps under push when it differs from the
  // others': pushing has to find a way round the neighbours. Unset: as
  // exploration_probability.
  std::optional<double> push_exploration_probability;
  double exploration_width_scale;
  // The width scale under point when it differs from the others': pointing
  // holds the hand about 0.25 m from the target, so d never shrinks there as
  // it does at contact. Unset: as exploration_width_scale.
  std::optional<double> point_exploration_width_scale;
  // The "replace" noise's half-width is (d - offset) * scale.
  double exploration_width_offset;
  double exploration_sigma;
  // For gamma > 0 the critic target is (1 - gamma) r + gamma critic(s'), so
  // that it stays in the tanh critic's range.
  double gamma;
  double actor_rate;
  double critic_rate;
  double action_scale;
  int actor_hidden;
  int critic_hidden;
  // The touch reward's cost of contact with the target before it moved, and
  // of any other contact (a negative cost rewards contact).
  double contact_cost;
  double wrong_contact_cost;
  // What the push reward subtracts while an object other than the target
  // stands moved: pushing the neighbour is no way to the goal. 0: nothing.
  double push_disturb_cost;
  int episode_steps;
  touch_reward_rule touch_reward;
  // The least length (Euclidean, normalised joint units) of the actor's
  // proposed step: a shorter non-zero proposal is stretched to it, in
  // learning and greedy steps alike. 0: none.
  double min_step;
  // The least step under point when it differs from the others': at its
  // goal a pointing arm has nowhere to go, and a longer stretch swings it
  // round the goal in a wider cycle. Unset: as min_step.
  std::optional<double> point_min_step;
  touch_contact_rule touch_contact;
  touch_distance_rule touch_distance;
  touch_goal_rule touch_goal;
  // The wrist's joints 4, 5, 6 through a touch episode (degrees).
  double touch_wrist_prosup;
  double touch_wrist_pitch;
  double touch_wrist_yaw;

  // Every field at its default.
  cacla_settings();

  // The share of exploring steps under the action (0 point, 1 touch, 2 push).
  double exploration_probability_of(int action_index) const {
    return action_index == 2 && push_exploration_probability ? *push_exploration_probability
                                                             : exploration_probability;
  }

  // The "replace" noise's width scale under the action.
  double exploration_width_scale_of(int action_index) const {
    return action_index == 0 && point_exploration_width_scale ? *point_exploration_width_scale
                                                              : exploration_width_scale;
  }

  // The number of values in the networks' input.
  int state_size() const { return state == state_encoding::joints ? 12 : 15; }

  // The task's rules among these settings.
  arm_task_rules task_rules() const;
};

// Applies the fields of a JSON object to settings. An unknown field, a wrong
// type or a value out of range leaves settings as they were, sets error to
// one line naming the field and what was expected (quoting at most the
// start of a long value), and gives false.
bool cacla_settings_apply(const nlohmann::json& overrides, cacla_settings& settings, std::string& error);

// Every field with its value (a JSON object, so its keys come sorted).
nlohmann::json cacla_settings_to_json(const cacla_settings& settings);

// Reads a settings file (one JSON object) over the given settings. On
// failure settings are left as they were and error is one line naming the
// file and, where it applies, the field. What is not a regular file (a
// FIFO, a directory) is refused from its status, before it is opened; so
// are a text that is not exactly one JSON document (json_document_parse)
// and a field written twice.
bool cacla_settings_load(const std::string& path, cacla_settings& settings, std::string& error);
// Reads a settings file as it stands, checked field by field as
// cacla_settings_load checks it: the overrides, to be applied over other
// settings later.
bool cacla_settings_read(const std::string& path, nlohmann::json& overrides, std::string& error);

// The first field that fixes what trained weights mean and on which two
// settings differ: the networks' shape (state, actor_hidden, critic_hidden)
// and action_scale, the actor output's unit. Empty when they agree.
std::string cacla_settings_weights_conflict(const cacla_settings& stored, const cacla_settings& wanted);
