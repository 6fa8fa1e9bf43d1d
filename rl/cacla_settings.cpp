#include "rl/cacla_settings.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

namespace {

using json = nlohmann::json;

// A choice field: its JSON names in the order of the enum's values.
template <typename E>
bool apply_choice(const json& value, E& field, const std::vector<std::string>& names, std::string& error) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    for (std::size_t i = 0; i < names.size(); ++i)
      if (text == names[i]) {
        field = static_cast<E>(i);
        return true;
      }
  }
  std::string expected;
  for (std::size_t i = 0; i < names.size(); ++i) expected += (i ? " or \"" : "\"") + names[i] + "\"";
  error = "expected " + expected + ", got " + value.dump();
  return false;
}

// A finite number in lo .. hi (below hi when hi_open); range names it in the error.
bool apply_number(const json& value, double& field, double lo, double hi, bool hi_open, const char* range,
                  std::string& error) {
  if (value.is_number()) {
    const double x = value.get<double>();
    if (std::isfinite(x) && x >= lo && (hi_open ? x < hi : x <= hi)) {
      field = x;
      return true;
    }
  }
  error = std::string("expected ") + range + ", got " + value.dump();
  return false;
}

bool apply_count(const json& value, int& field, int lo, int hi, std::string& error) {
  if (value.is_number_integer()) {
    const auto x = value.get<long long>();
    if (x >= lo && x <= hi) {
      field = static_cast<int>(x);
      return true;
    }
  }
  error = "expected a whole number in " + std::to_string(lo) + " .. " + std::to_string(hi) + ", got " + value.dump();
  return false;
}

const std::vector<std::string> actor_update_names = {"critic-rise", "td-error"};
const std::vector<std::string> actor_target_names = {"step-commanded", "step-reached"};
const std::vector<std::string> state_names = {"joints", "joints+hand-to-target"};
const std::vector<std::string> exploration_names = {"replace", "gaussian"};
const std::vector<std::string> touch_reward_names = {"distance", "contact-reaches"};

constexpr double unbounded = std::numeric_limits<double>::max();

// Applies one field; false with error set for an unknown name or a bad value.
bool apply_field(const std::string& name, const json& v, cacla_settings& s, std::string& error) {
  if (name == "actor_update") return apply_choice(v, s.actor_update, actor_update_names, error);
  if (name == "actor_target") return apply_choice(v, s.actor_target, actor_target_names, error);
  if (name == "state") return apply_choice(v, s.state, state_names, error);
  if (name == "exploration") return apply_choice(v, s.exploration, exploration_names, error);
  if (name == "exploration_probability") return apply_number(v, s.exploration_probability, 0, 1, false, "a number from 0 to 1", error);
  if (name == "exploration_width_scale") return apply_number(v, s.exploration_width_scale, 0, 100, false, "a number from 0 to 100", error);
  if (name == "exploration_sigma") return apply_number(v, s.exploration_sigma, 0, 10, false, "a number from 0 to 10", error);
  if (name == "gamma") return apply_number(v, s.gamma, 0, 1, true, "a number from 0 to below 1", error);
  if (name == "actor_rate") return apply_number(v, s.actor_rate, 0, 10, false, "a number from 0 to 10", error);
  if (name == "critic_rate") return apply_number(v, s.critic_rate, 0, 10, false, "a number from 0 to 10", error);
  if (name == "action_scale") return apply_number(v, s.action_scale, 0, 2, false, "a number above 0, at most 2", error);
  if (name == "actor_hidden") return apply_count(v, s.actor_hidden, 1, 10000, error);
  if (name == "critic_hidden") return apply_count(v, s.critic_hidden, 1, 10000, error);
  if (name == "contact_cost") return apply_number(v, s.contact_cost, -unbounded, unbounded, false, "a finite number", error);
  if (name == "wrong_contact_cost") return apply_number(v, s.wrong_contact_cost, -unbounded, unbounded, false, "a finite number", error);
  if (name == "episode_steps") return apply_count(v, s.episode_steps, 1, 100000, error);
  if (name == "touch_reward") return apply_choice(v, s.touch_reward, touch_reward_names, error);
  if (name == "min_step") return apply_number(v, s.min_step, 0, 2, false, "a number from 0 to 2", error);
  error = "unknown field";
  return false;
}

}  // namespace

bool cacla_settings_apply(const json& overrides, cacla_settings& settings, std::string& error) {
  if (!overrides.is_object()) {
    error = "expected a JSON object of learner settings, got " + overrides.dump();
    return false;
  }
  cacla_settings changed = settings;
  for (const auto& [name, value] : overrides.items()) {
    std::string why;
    if (!apply_field(name, value, changed, why)) {
      error = "learner setting \"" + name + "\": " + why;
      return false;
    }
  }
  if (changed.action_scale <= 0.0) {
    error = "learner setting \"action_scale\": expected a number above 0";
    return false;
  }
  settings = changed;
  return true;
}

json cacla_settings_to_json(const cacla_settings& s) {
  json j = json::object();
  j["actor_update"] = actor_update_names[static_cast<int>(s.actor_update)];
  j["actor_target"] = actor_target_names[static_cast<int>(s.actor_target)];
  j["state"] = state_names[static_cast<int>(s.state)];
  j["exploration"] = exploration_names[static_cast<int>(s.exploration)];
  j["exploration_probability"] = s.exploration_probability;
  j["exploration_width_scale"] = s.exploration_width_scale;
  j["exploration_sigma"] = s.exploration_sigma;
  j["gamma"] = s.gamma;
  j["actor_rate"] = s.actor_rate;
  j["critic_rate"] = s.critic_rate;
  j["action_scale"] = s.action_scale;
  j["actor_hidden"] = s.actor_hidden;
  j["critic_hidden"] = s.critic_hidden;
  j["contact_cost"] = s.contact_cost;
  j["wrong_contact_cost"] = s.wrong_contact_cost;
  j["episode_steps"] = s.episode_steps;
  j["touch_reward"] = touch_reward_names[static_cast<int>(s.touch_reward)];
  j["min_step"] = s.min_step;
  return j;
}

bool cacla_settings_read(const std::string& path, json& overrides, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot be read; expected a JSON object of learner settings";
    return false;
  }
  json j = json::parse(in, nullptr, false);
  if (j.is_discarded()) {
    error = path + ": not valid JSON; expected a JSON object of learner settings";
    return false;
  }
  cacla_settings checked;
  std::string why;
  if (!cacla_settings_apply(j, checked, why)) {
    error = path + ": " + why;
    return false;
  }
  overrides = std::move(j);
  return true;
}

bool cacla_settings_load(const std::string& path, cacla_settings& settings, std::string& error) {
  json overrides;
  if (!cacla_settings_read(path, overrides, error)) return false;
  std::string why;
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
  if (stored.action_scale != wanted.action_scale) return "action_scale";
  return "";
}
