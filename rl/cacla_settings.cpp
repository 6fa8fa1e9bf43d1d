/*
 * Moves learner settings between JSON and cacla_settings, with the field table deciding what is
 * valid. A file passes through cacla_settings_read, which checks it against a scratch object and
 * hands back the raw overrides; cacla_settings_apply then lays them over whatever settings the
 * caller holds. Changes are made on a copy and kept only if every field passes.
 */
#include "rl/cacla_settings.h"

#include "numerics/json_document.h"
#include "numerics/json_excerpt.h"
#include "numerics/printable_text.h"
#include "numerics/regular_file.h"
#include "rl/cacla_setting_fields.h"

#include <cerrno>
#include <cstring>

namespace {

using json = nlohmann::json;

// Shared by the refusals of a file and of a JSON value that is not an object.
const char* const expected_file = "expected a JSON object of learner settings";

}  // namespace

// Building the first object also builds the field table.
cacla_settings::cacla_settings() {
  for (const cacla_setting_field& field : cacla_setting_fields()) field.reset(*this);
}

bool cacla_settings_apply(const json& overrides, cacla_settings& settings, std::string& error) {
  if (!overrides.is_object()) {
    error = std::string(expected_file) + ", got " + json_excerpt(overrides);
    return false;
  }
  // Fields are set on a copy: with actor_rate 0.1 and gamma 1, the rate is accepted, gamma is
  // refused, and the caller still has its old rate.
  cacla_settings changed = settings;
  for (const auto& [name, value] : overrides.items()) {
    const cacla_setting_field* field = cacla_setting_field_named(name);
    // Stays as the reason if the name has no row; otherwise a failing set replaces it.
    std::string why = "unknown field";
    if (!field || !field->set(value, changed, why)) {
      error = "learner setting " + json_excerpt(name) + ": " + why;
      return false;
    }
  }
  settings = changed;
  return true;
}

json cacla_settings_to_json(const cacla_settings& s) {
  const cacla_settings defaults;
  json j = json::object();
  for (const cacla_setting_field& field : cacla_setting_fields()) {
    json value = field.get(s);
    // push_disturb_cost at 0 is left out, while contact_cost at 0.3 is written. Applied over
    // defaults, the object gives the same settings back.
    if (!field.written_at_default && value == field.get(defaults)) continue;
    j[field.name] = std::move(value);
  }
  return j;
}

bool cacla_settings_read(const std::string& path, json& overrides, std::string& error) {
  // The path as typed on a command line, safe to show.
  const std::string named = printable_text(path);
  std::string text, why;
  if (!regular_file_read(path, text, why)) {
    // An absent file is said as it always was; anything else with its reason.
    error = named + ": cannot be read" + (why == std::strerror(ENOENT) ? "" : " (" + why + ")") + "; " + expected_file;
    return false;
  }
  json_document document;
  if (!json_document_parse(text, document, why)) {
    error = named + ": " + why + "; " + expected_file;
    return false;
  }
  // Checked here because a JSON object keeps one value per name, so the field checks could not see
  // the repetition.
  if (!document.duplicate.empty()) {
    error = named + ": learner setting " + json_excerpt(document.duplicate) + " is given twice";
    return false;
  }
  json j = document.value;
  // Only tests the overrides; its values are dropped.
  cacla_settings checked;
  if (!cacla_settings_apply(j, checked, why)) {
    error = named + ": " + why;
    return false;
  }
  overrides = std::move(j);
  return true;
}

bool cacla_settings_load(const std::string& path, cacla_settings& settings, std::string& error) {
  json overrides;
  if (!cacla_settings_read(path, overrides, error)) return false;
  std::string why;
  // The same checks run again, now on the caller's settings.
  if (!cacla_settings_apply(overrides, settings, why)) {
    error = path + ": " + why;
    return false;
  }
  return true;
}

std::string cacla_settings_weights_conflict(const cacla_settings& stored, const cacla_settings& wanted) {
  if (stored.state != wanted.state) return "state";
  if (stored.actor_hidden != wanted.actor_hidden) return "actor_hidden";
  if (stored.critic_hidden != wanted.critic_hidden) return "critic_hidden";
  // Compared exactly, without a tolerance.
  if (stored.action_scale != wanted.action_scale) return "action_scale";
  return "";
}

arm_task_rules cacla_settings::task_rules() const {
  arm_task_rules rules;
  rules.observation = state;
  rules.touch_reward = touch_reward;
  rules.touch_contact = touch_contact;
  rules.touch_distance = touch_distance;
  rules.touch_goal = touch_goal;
  rules.contact_cost = contact_cost;
  rules.wrong_contact_cost = wrong_contact_cost;
  rules.push_disturb_cost = push_disturb_cost;
  rules.episode_steps = episode_steps;
  rules.min_step = min_step;
  rules.point_min_step = point_min_step;
  // Order matters: entries 0, 1 and 2 are arm joints 4, 5 and 6.
  rules.touch_wrist[0] = touch_wrist_prosup;
  rules.touch_wrist[1] = touch_wrist_pitch;
  rules.touch_wrist[2] = touch_wrist_yaw;
  return rules;
}
