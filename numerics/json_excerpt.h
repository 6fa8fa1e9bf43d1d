// A JSON value as an error line quotes it: in full when short, else its
// first characters and its length, so that a huge value cannot make a huge
// line.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string>

// At most this many characters of the value's JSON text are quoted.
inline constexpr std::size_t json_excerpt_length = 60;

// The value's JSON text ("got " + json_excerpt(v) in an error line), cut to
// json_excerpt_length characters followed by "... (N characters)" when
// longer; N counts the whole JSON text, or the characters of a string.
std::string json_excerpt(const nlohmann::json& value);
std::string json_excerpt(const nlohmann::ordered_json& value);
// A name as a JSON string, cut the same way.
std::string json_excerpt(const std::string& name);
