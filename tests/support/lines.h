// A text's lines: as a list (a last line without its newline included), and
// their number, counted by newlines (a file's text: line_count(read_text(path)),
// 0 for a file that is not there).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

std::vector<std::string> lines_of(const std::string& text);

std::size_t line_count(const std::string& text);
