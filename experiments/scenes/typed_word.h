// One whitespace-delimited word typed after a menu key, read without any
// risk of overrunning the word's buffer.
#pragma once

#include <cstddef>
#include <string>

struct typed_word {
  bool present = false;   // false when the input ended before a word
  bool too_long = false;  // the word had more than the allowed characters
  std::string text;       // the word, or its first allowed characters when too long
  std::size_t length = 0; // characters the whole word had
};

// Skips white space, then consumes the whole word from standard input; the
// white space after it is left for the menu loop. Keeps at most max_length
// characters.
typed_word typed_word_read(std::size_t max_length);
