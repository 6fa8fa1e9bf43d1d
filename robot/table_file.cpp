/*
 * Reads a text table line by line, handing each record to the caller's parser and stopping at the
 * first bad one.
 */
#include "robot/table_file.h"

#include <fstream>

bool table_file_read(const std::string& path, const std::function<bool(std::istringstream&)>& parse,
                     const std::string& expected, const std::string& noun, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  std::string line;
  int records = 0;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string extra;
    // Text left after a successful parse also makes the line bad, but the parser has already
    // handled that record by then.
    if (!parse(fields) || (fields >> extra)) {
      error = path + ":" + std::to_string(number) + ": expected " + expected;
      return false;
    }
    ++records;
  }
  if (records == 0) {
    error = path + ": no " + noun;
    return false;
  }
  return true;
}
