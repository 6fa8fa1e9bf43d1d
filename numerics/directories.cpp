#include "numerics/directories.h"

#include <filesystem>
#include <system_error>

bool make_directories(const std::string& dir) {
  if (dir.empty()) return true;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return std::filesystem::is_directory(dir, ec);
}

bool make_parent_directories(const std::string& file) {
  std::filesystem::path parent = std::filesystem::path(file).parent_path();
  if (parent.empty()) return true;
  return make_directories(parent.string());
}
