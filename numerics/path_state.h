// Asking the filesystem what is at a path, the one way every routine asks:
// the answer is absent, present (a regular file, a directory or something
// else) or damaged, with the system's reason, and asking never throws. A
// link is followed: a link to nothing or a circle of links is damaged, not
// absent, so that a file a user pointed somewhere is never taken for a
// file that was never made.
#pragma once

#include <optional>
#include <string>

enum class path_kind { absent, file, directory, other, damaged };

struct path_state {
  path_kind kind = path_kind::absent;
  // For damaged: what is wrong, e.g. "a link to nothing" or the system's
  // "Too many levels of symbolic links".
  std::string reason;

  bool absent() const { return kind == path_kind::absent; }
  bool file() const { return kind == path_kind::file; }
  bool directory() const { return kind == path_kind::directory; }
  bool damaged() const { return kind == path_kind::damaged; }
};

path_state path_state_of(const std::string& path);

// The path made absolute against the working directory; the path as given
// when the working directory cannot be named (the caller's next use of it
// then fails with the system's reason).
std::string absolute_path(const std::string& path);

// The process's working directory, or nothing with `why` saying what is
// wrong (it was removed, or a parent cannot be read).
std::optional<std::string> working_directory(std::string& why);
