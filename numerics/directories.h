// Creating the directories that result files go into.
#pragma once

#include <string>

// Creates dir and its missing parents; true when it exists afterwards,
// else false with errno telling why.
bool make_directories(const std::string& dir);

// Creates the parent directories of a file path; true when they exist
// afterwards, else false with errno telling why.
bool make_parent_directories(const std::string& file);

// Syncs the directory that holds file, so that a rename into it survives a
// power loss; false (errno set) when that failed.
bool sync_parent_directory(const std::string& file);
