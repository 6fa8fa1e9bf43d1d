// A file's text read as exactly one JSON document, refused in one phrase
// when it is not one: a syntax error, a number too large for a double,
// nesting deeper than any of our files needs (a deep document would
// otherwise exhaust the stack of whatever walks it later), or content after
// the document. A key written twice in one object is reported, not refused:
// the reader says what that means in its own words.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

// Deeper than any settings or study file: {"variants": {"a": {"gamma": 0}}}
// is 3 levels.
inline constexpr std::size_t json_document_depth_max = 64;

struct json_document {
  nlohmann::ordered_json value;  // keys in the order of the text
  // The first key written twice in one object (the value keeps the last),
  // the key of the object holding it (empty at the top) and that object's
  // depth (1 at the top). Empty when every key is written once.
  std::string duplicate;
  std::string duplicate_in;
  std::size_t duplicate_depth = 0;
};

// Parses text into document. False with why set to one phrase ("not valid
// JSON", "the number 1e309 is out of range", "nested deeper than 64 levels",
// "content after the JSON document (from byte 13)").
bool json_document_parse(std::string_view text, json_document& document, std::string& why);
