/*
 * Counts occurrences by repeated find.
 */
#include "tests/support/count_of.h"

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  // Restarting one past each hit finds "aa" twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}
