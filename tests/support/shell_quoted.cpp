/*
 * Turns a'b into 'a'\''b', and empty text into '', still one word.
 */
#include "tests/support/shell_quoted.h"

std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}
