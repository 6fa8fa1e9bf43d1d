// The measured tables kept as test data (the hand table, the skin table):
// one record a line, '#' lines and empty lines left out.
#pragma once

#include <functional>
#include <sstream>
#include <string>

// Reads each record line through parse, which takes the line's fields and
// gives false when they are not one record (a field missing or too many).
// False with one line in `error`: the file that cannot be read, the file
// and line with what was expected, or "PATH: no NOUN" for a table without
// records.
bool table_file_read(const std::string& path, const std::function<bool(std::istringstream&)>& parse,
                     const std::string& expected, const std::string& noun, std::string& error);
