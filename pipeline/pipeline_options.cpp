/*
 * Walks the arguments as pairs of name and value, matches each value against a pattern and stores
 * it in the settings. It stops at the first error, and values stored from earlier pairs remain. A
 * repeated option overwrites the earlier value.
 */
#include "pipeline/pipeline_options.h"

#include <cstdlib>
#include <regex>

bool pipeline_options_parse(const std::vector<std::string>& args, pipeline_settings& s, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (name != "--cacla-runs" && name != "--scene" && name != "--query") {
      error = "run --pipeline has no option \"" + name + "\" (see run --help)";
      return false;
    }
    if (i + 1 >= args.size()) {
      error = "run --pipeline " + name + " needs a value";
      return false;
    }
    // Steps onto the value; the loop's own increment then reaches the next name.
    const std::string& value = args[++i];
    if (name == "--cacla-runs") {
      if (!std::regex_match(value, std::regex("[1-9][0-9]{0,3}"))) {
        error = "--cacla-runs needs a whole number from 1 to 9999, not \"" + value + "\"";
        return false;
      }
      // The pattern admits at most four digits, so atoi cannot overflow.
      s.cacla_runs = std::atoi(value.c_str());
    } else if (name == "--scene") {
      // Letters may repeat: "bbbrrr" passes.
      if (!std::regex_match(value, std::regex("[bcs]{3}[rgb]{3}"))) {
        error = "--scene needs three shapes (b c s) and three colours (r g b), e.g. csbrgb, not \"" + value + "\"";
        return false;
      }
      s.scene = value;
    } else {
      if (!std::regex_match(value, std::regex("r|g|b|box|cyl|sph"))) {
        error = "--query must be r, g, b, box, cyl or sph, not \"" + value + "\"";
        return false;
      }
      s.query = value;
    }
  }
  return true;
}
