/*
 * Snapshots a directory tree as a sorted map from path to contents.
 */
#include "tests/support/directory_contents.h"

#include "tests/test_support.h"

std::map<std::string, std::string> contents_of(const std::filesystem::path& dir) {
  std::map<std::string, std::string> found;
  std::error_code ec;
  // Errors land in ec instead of throwing, and end the walk.
  for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    found[it->path().string()] = it->is_regular_file() ? read_text(it->path().string()) : "";
  return found;
}
