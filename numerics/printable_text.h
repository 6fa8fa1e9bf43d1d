// Typed text as it may be echoed on the console: a refusal that quotes what
// the user typed must not send raw escape sequences to the terminal.
#pragma once

#include <string>
#include <string_view>

// The text with every control character (C0, DEL and C1), every byte that is
// not part of valid UTF-8 and the backslash itself written as "\xNN"
// escapes ("\\" for the backslash); printable UTF-8 passes unchanged.
std::string printable_text(std::string_view text);
