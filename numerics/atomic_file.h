// A file that replaces its target only when complete: it is written beside
// the target under a temporary name and renamed over it on commit, so an
// interrupted run never leaves a half-written result or weight file.
#pragma once

#include <cstdio>
#include <string>

class atomic_file {
 public:
  // Opens the temporary file, creating the target's missing parent
  // directories and removing the target's temporaries left by an earlier,
  // interrupted run. On failure prints one error line (unless quiet, then
  // error() holds the reason) and stream() is null.
  explicit atomic_file(std::string target, bool quiet = false);
  ~atomic_file();  // discards the temporary file unless committed

  atomic_file(const atomic_file&) = delete;
  atomic_file& operator=(const atomic_file&) = delete;

  FILE* stream() const { return stream_; }
  const std::string& target() const { return target_; }
  const std::string& temporary() const { return temp_; }
  // The errno of the last failure, 0 if none.
  int error() const { return error_; }

  // Closes and renames over the target; prints one error line and returns
  // false (leaving the target as it was) when writing or renaming failed.
  bool commit();

  // The two halves of commit, for files published together, silent on
  // failure (see error()): finish closes the complete temporary file,
  // publish renames it over the target.
  bool finish();
  bool publish();

 private:
  std::string target_;
  std::string temp_;
  FILE* stream_ = nullptr;
  bool committed_ = false;
  int error_ = 0;
};

// The suffix of every temporary file: target + ".tmp." + six characters.
inline constexpr const char* atomic_temp_infix = ".tmp.";

// Removes the temporaries that interrupted writes of target left behind.
void atomic_file_remove_stale(const std::string& target);
