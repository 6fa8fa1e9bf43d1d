/*
 * Empties the rest of a typed line and reports what was dropped. Taking and reporting are
 * separate, so a caller can act on its word in between and still print the notice afterwards.
 */
#include "experiments/scenes/typed_line.h"

#include "numerics/printable_text.h"

#include <cctype>
#include <cstdio>

namespace {
// What a notice quotes of a dropped rest; a pasted screenful is not echoed.
constexpr std::size_t rest_quoted_max = 40;
}  // namespace

std::string typed_line_rest_take() {
  std::string rest;
  // c stays an int so that EOF differs from every character.
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) rest.push_back(static_cast<char>(c));
  // isspace needs a value in unsigned char range; a plain char may be negative.
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::size_t first = 0, last = rest.size();
  while (first < last && space(rest[first])) ++first;
  while (last > first && space(rest[last - 1])) --last;
  return rest.substr(first, last - first);
}

void typed_line_rest_say(const std::string& rest, const char* after) {
  if (rest.empty()) return;
  const bool cut = rest.size() > rest_quoted_max;
  std::printf("NOTICE: \"%s%s\" after the %s is ignored (not run as keys)\n",
              printable_text(cut ? rest.substr(0, rest_quoted_max) : rest).c_str(), cut ? "..." : "", after);
}
