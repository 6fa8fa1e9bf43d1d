/*
 * Splits a text into lines and counts its newlines.
 */
#include "tests/support/lines.h"

#include <algorithm>
#include <sstream>

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "a\nb" counts 1 here, though lines_of gives two lines.
std::size_t line_count(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}
