// What is in a directory, to tell that a run left it as it was.
#pragma once

#include <filesystem>
#include <map>
#include <string>

// Every path under dir, with each regular file's contents ("" for others).
std::map<std::string, std::string> contents_of(const std::filesystem::path& dir);
