// The learner's settings as one table: a row per field with its name, its
// values, its default and its meaning. Parsing, checking, the stored
// settings.json, the error lines and the README's table all come from it,
// so that a new setting is a member of cacla_settings and one row.
#pragma once

#include "rl/cacla_settings.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <string>
#include <vector>

struct cacla_setting_field {
  std::string name;
  // What a value must be, as the error lines say it after "expected": "a
  // number from 0 to 1", "a whole number in 1 .. 10000", "\"a\" or \"b\"".
  std::string expected;
  // The names of a choice, in the order of its enum's values; empty for a
  // number.
  std::vector<std::string> choices;
  // One line of Markdown for the README.
  std::string meaning;
  // Sets the field from a JSON value; false with why ("expected ..., got
  // ...") when the value is not one of those expected.
  std::function<bool(const nlohmann::json& value, cacla_settings& settings, std::string& why)> set;
  std::function<nlohmann::json(const cacla_settings& settings)> get;
  // Puts the default in place.
  std::function<void(cacla_settings& settings)> reset;
  // A field added after settings files and records were first kept is
  // written only when it differs from its default, so that the files of a
  // run that leaves it alone stay as they were.
  bool written_at_default = true;
};

// Every field, in the order of the README's table.
const std::vector<cacla_setting_field>& cacla_setting_fields();

// The field of that name; null when there is none.
const cacla_setting_field* cacla_setting_field_named(const std::string& name);

// The README's table of the fields: "| field | values | default | meaning |"
// and one line per field, each line ending in "\n".
std::string cacla_setting_fields_markdown();
