// A word for sh, whatever it holds: in single quotes, each quote inside
// written as '\''.
#pragma once

#include <string>

std::string shell_quoted(const std::string& text);
