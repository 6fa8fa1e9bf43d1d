// Creating the directories that result files go into.
#pragma once

#include <string>

// Creates dir and its missing parents; true when it exists afterwards.
bool make_directories(const std::string& dir);

// Creates the parent directories of a file path; true when they exist afterwards.
bool make_parent_directories(const std::string& file);
