// A word typed after "o" or "c" owns the rest of its line: whatever else is
// typed there is dropped, so a typo ("o bsc rgb") can never run the letters
// after it as menu keys. Keys typed on later lines work as before.
#pragma once

#include <string>

// Consumes standard input up to and including the end of the current line;
// returns what it held, without the white space around it.
std::string typed_line_rest_take();

// One notice line for a non-empty dropped rest; `after` names the word it
// followed ("scene code", "query word"). Prints nothing for an empty rest.
void typed_line_rest_say(const std::string& rest, const char* after);
