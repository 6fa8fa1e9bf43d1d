/*
 * Parses each line on its own, so a blank line throws just as a malformed one does.
 */
#include "tests/support/records_in.h"

#include "tests/test_support.h"

#include <sstream>

std::vector<nlohmann::json> records_in(const std::string& path) {
  std::vector<nlohmann::json> records;
  std::istringstream lines(read_text(path));
  for (std::string line; std::getline(lines, line);) records.push_back(nlohmann::json::parse(line));
  return records;
}
