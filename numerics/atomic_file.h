// A file that replaces its target only when complete: it is written beside
// the target under a temporary name, synced to the disk and renamed over it
// on commit, so an interrupted run (or a power loss) never leaves a
// half-written result or weight file.
#pragma once

#include "numerics/checked_stream.h"

#include <cstdio>
#include <string>

class atomic_file {
 public:
  // Opens the temporary file, creating the target's missing parent
  // directories. On failure prints one error line (unless quiet, then
  // error() holds the reason) and stream() is null. Temporaries that a
  // killed run left are not touched here: only the start-up clean-up,
  // under the working directory's lock, knows that no one else writes them.
  explicit atomic_file(std::string target, bool quiet = false);
  ~atomic_file();  // discards the temporary file unless committed

  atomic_file(const atomic_file&) = delete;
  atomic_file& operator=(const atomic_file&) = delete;

  FILE* stream() const { return file_.get(); }
  const std::string& target() const { return target_; }
  const std::string& temporary() const { return temp_; }
  // The errno of the first failure, 0 if none.
  int error() const { return error_ ? error_ : file_.error(); }

  // Closes, renames over the target and syncs its directory; prints one
  // error line naming the target and the system's reason and returns false
  // (leaving the target as it was) when writing or renaming failed.
  bool commit();

  // The steps of commit, for files published together, silent on failure
  // (see error()): finish syncs and closes the complete temporary file,
  // publish renames it over the target (the caller syncs the directory).
  bool finish();
  bool publish();

 private:
  std::string target_;
  std::string temp_;
  checked_stream file_;
  bool committed_ = false;
  int error_ = 0;
};

// Every temporary file is named target + this infix + six random letters or
// digits, so the clean-up after a kill recognises the program's own
// temporaries and leaves a user's "notes.tmp.old" alone.
inline constexpr const char* atomic_temp_infix = ".tmp.groundlab-";
inline constexpr std::size_t atomic_temp_random_chars = 6;

// Whether name (a file name or a path) is one of the program's temporaries.
bool is_atomic_temporary(const std::string& name);
// Whether temporary is the name of one of target's temporaries.
bool is_atomic_temporary_of(const std::string& temporary, const std::string& target);
