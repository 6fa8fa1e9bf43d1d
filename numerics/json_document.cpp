#include "numerics/json_document.h"

#include <set>
#include <vector>

namespace {

using ordered = nlohmann::ordered_json;

// Watches the parse: the depth, and the first key written twice in one
// object. Past the depth limit it keeps nothing more: the parser itself
// runs without recursion, so only what is kept could go deep.
struct parse_watch {
  struct frame {
    std::string name;  // the key the object is the value of
    std::set<std::string> keys;
  };
  std::vector<frame> frames;
  std::string last_key;
  bool too_deep = false;
  json_document* document = nullptr;

  // depth: the containers around the event's value.
  bool operator()(int depth, ordered::parse_event_t event, ordered& parsed) {
    if (too_deep) return false;
    switch (event) {
      case ordered::parse_event_t::object_start:
      case ordered::parse_event_t::array_start:
        if (static_cast<std::size_t>(depth) >= json_document_depth_max) {
          too_deep = true;
          return false;
        }
        if (event == ordered::parse_event_t::object_start) frames.push_back({last_key, {}});
        break;
      case ordered::parse_event_t::object_end:
        if (!frames.empty()) frames.pop_back();
        break;
      case ordered::parse_event_t::array_end:
        break;
      case ordered::parse_event_t::key:
        last_key = parsed.get<std::string>();
        if (!frames.empty() && !frames.back().keys.insert(last_key).second && document->duplicate.empty()) {
          document->duplicate = last_key;
          document->duplicate_in = frames.back().name;
          document->duplicate_depth = frames.size();
        }
        break;
      case ordered::parse_event_t::value:
        break;
    }
    return true;
  }
};

// The number the parser quotes in its overflow message.
std::string overflowing_number(const std::string& message) {
  const std::size_t open = message.find('\'');
  const std::size_t close = message.rfind('\'');
  if (open == std::string::npos || close <= open) return "";
  std::string number = message.substr(open + 1, close - open - 1);
  if (number.size() > 40) number = number.substr(0, 40) + "... (" + std::to_string(number.size()) + " characters)";
  return number;
}

}  // namespace

bool json_document_parse(std::string_view text, json_document& document, std::string& why) {
  json_document read;
  parse_watch watch;
  watch.document = &read;
  const std::string too_deep = "nested deeper than " + std::to_string(json_document_depth_max) + " levels";
  try {
    read.value = ordered::parse(text.begin(), text.end(), std::ref(watch));
  } catch (const ordered::out_of_range& e) {
    if (watch.too_deep) {
      why = too_deep;
    } else {
      // The one range error of the parser: a number beyond a double's range.
      const std::string number = overflowing_number(e.what());
      why = "the number " + (number.empty() ? std::string("given") : number) + " is out of range";
    }
    return false;
  } catch (const ordered::exception&) {
    why = watch.too_deep ? too_deep : "not valid JSON";
    return false;
  }
  if (watch.too_deep) {
    why = too_deep;
    return false;
  }
  // The parser takes a NUL byte for the end of the text; anything from it
  // on would be silently dropped.
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    why = "content after the JSON document (from byte " + std::to_string(nul) + ")";
    return false;
  }
  document = std::move(read);
  return true;
}
