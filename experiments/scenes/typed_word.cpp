/*
 * Reads one word character by character, storing a limited part but counting its full length.
 */
#include "experiments/scenes/typed_word.h"

#include <cctype>
#include <cstdio>

typed_word typed_word_read(std::size_t max_length) {
  typed_word word;
  int c = std::getchar();
  while (c != EOF && std::isspace(static_cast<unsigned char>(c))) c = std::getchar();
  while (c != EOF && !std::isspace(static_cast<unsigned char>(c))) {
    word.present = true;
    if (word.length < max_length) word.text.push_back(static_cast<char>(c));
    ++word.length;
    c = std::getchar();
  }
  // Putting the delimiter back matters when it is a newline: typed_line_rest_take then stops there
  // and does not swallow the next line.
  if (c != EOF) std::ungetc(c, stdin);
  word.too_long = word.length > max_length;
  return word;
}
