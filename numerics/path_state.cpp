/*
 * Turns the results of stat, lstat and getcwd into values and reasons instead of exceptions. Only
 * ENOENT can lead to absent; other stat errors, such as a denied directory, are reported as
 * damaged so that a caller does not take the file for one never made.
 */
#include "numerics/path_state.h"

#include <cerrno>
#include <filesystem>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

path_state path_state_of(const std::string& path) {
  path_state s;
  // An empty path counts as absent, the default kind.
  if (path.empty()) return s;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    s.kind = S_ISREG(st.st_mode) ? path_kind::file : S_ISDIR(st.st_mode) ? path_kind::directory : path_kind::other;
    return s;
  }
  // Kept because the lstat below may overwrite errno.
  const int error = errno;
  if (error == ENOENT) {
    // Nothing there, unless a link stands there and leads nowhere.
    struct stat link;
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      s.kind = path_kind::damaged;
      s.reason = "a link to nothing";
    }
    return s;
  }
  s.kind = path_kind::damaged;
  s.reason = std::strerror(error);
  return s;
}

std::string absolute_path(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path made = std::filesystem::absolute(path, ec);
  return ec ? path : made.string();
}

std::optional<std::string> working_directory(std::string& why) {
  std::vector<char> buffer(4096);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) {
      const std::string here = buffer.data();
      // Linux marks a removed directory this way rather than failing.
      if (here.find(" (deleted)") != std::string::npos || here.empty() || here[0] != '/') break;
      return here;
    }
    // ERANGE means the buffer is too small. It doubles from 4096 bytes, and the last size tried is
    // 2 MiB.
    if (errno != ERANGE || buffer.size() > (1u << 20)) {
      why = errno == ENOENT ? "the working directory was removed" : std::strerror(errno);
      return std::nullopt;
    }
    buffer.resize(buffer.size() * 2);
  }
  why = "the working directory was removed";
  return std::nullopt;
}
