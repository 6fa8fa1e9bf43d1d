// A file that replaces its target only when complete: it is written beside
// the target under a temporary name and renamed over it on commit, so an
// interrupted run never leaves a half-written result or weight file.
#pragma once

#include <cstdio>
#include <string>

class atomic_file {
 public:
  // Opens the temporary file, creating the target's missing parent
  // directories. On failure prints one error line and stream() is null.
  explicit atomic_file(std::string target);
  ~atomic_file();  // discards the temporary file unless committed

  atomic_file(const atomic_file&) = delete;
  atomic_file& operator=(const atomic_file&) = delete;

  FILE* stream() const { return stream_; }
  const std::string& target() const { return target_; }

  // Closes and renames over the target; prints one error line and returns
  // false (leaving the target as it was) when writing or renaming failed.
  bool commit();

 private:
  std::string target_;
  std::string temp_;
  FILE* stream_ = nullptr;
  bool committed_ = false;
};
