/*
 * Quotes a JSON value for an error line, with one template behind the three overloads. Limits and
 * reported sizes count bytes, not characters.
 */
#include "numerics/json_excerpt.h"

#include <nlohmann/json.hpp>

namespace {

// Never cuts a UTF-8 character in two.
std::size_t cut_at(const std::string& text, std::size_t length) {
  // Steps back over UTF-8 continuation bytes: when a two-byte character fills bytes 59 and 60, a
  // cut at 60 moves to 59.
  if (text.size() <= length) return text.size();
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xc0) == 0x80) --length;
  return length;
}

template <typename Json>
std::string dumped(const Json& value) {
  // Invalid UTF-8 becomes a replacement character here; the default handler would throw while an
  // error is being reported.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

template <typename Json>
std::string excerpt(const Json& value) {
  if (value.is_string()) {
    const std::string& text = value.template get_ref<const std::string&>();
    if (text.size() <= json_excerpt_length) return dumped(value);
    // A string is cut before it is dumped, so its escapes and closing quote stay whole.
    return dumped(Json(text.substr(0, cut_at(text, json_excerpt_length)))) + "... (" + std::to_string(text.size()) +
           " bytes in all)";
  }
  const std::string text = dumped(value);
  if (text.size() <= json_excerpt_length) return text;
  return text.substr(0, cut_at(text, json_excerpt_length)) + "... (" + std::to_string(text.size()) + " bytes in all)";
}

}  // namespace

std::string json_excerpt(const nlohmann::json& value) { return excerpt(value); }
std::string json_excerpt(const nlohmann::ordered_json& value) { return excerpt(value); }
std::string json_excerpt(const std::string& name) { return excerpt(nlohmann::json(name)); }
