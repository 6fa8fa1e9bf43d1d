// How often a piece of text occurs in a text, overlapping occurrences included.
#pragma once

#include <string>

int count_of(const std::string& text, const std::string& part);
