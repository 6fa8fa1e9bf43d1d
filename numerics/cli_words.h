// The words of a command line as CLI11 takes them.
#pragma once

#include <string>
#include <vector>

// The words in the reverse order CLI11 takes them; "--name=value" stays one
// word (CLI11 splits it), "--name=" becomes the option with an empty value,
// as "--name ''" is.
std::vector<std::string> cli_words(const std::vector<std::string>& words);
