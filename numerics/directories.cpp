/*
 * Makes directories and flushes a file's parent directory to disk, with the cause of a failure
 * left in errno.
 */
#include "numerics/directories.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

bool make_directories(const std::string& dir) {
  if (dir.empty()) return true;
  std::error_code made, looked;
  std::filesystem::create_directories(dir, made);
  // What exists now decides, so a directory that another process made meanwhile counts as success.
  if (std::filesystem::is_directory(dir, looked)) return true;
  // The reason, for the line that names the directory ("Read-only file system").
  errno = made ? made.value() : ENOTDIR;
  return false;
}

bool make_parent_directories(const std::string& file) {
  std::filesystem::path parent = std::filesystem::path(file).parent_path();
  if (parent.empty()) return true;
  return make_directories(parent.string());
}

bool sync_parent_directory(const std::string& file) {
  std::filesystem::path parent = std::filesystem::path(file).parent_path();
  // A bare name such as "a.txt" lies in the current directory.
  if (parent.empty()) parent = ".";
  const int fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  // close may overwrite errno, so fsync's value is carried across it.
  const int error = errno;
  close(fd);
  errno = error;
  return ok;
}
