// An advisory lock on a directory or a file, held while the object lives.
// The path itself carries it (flock on an open descriptor of it), so no
// lock file is ever left behind. The working directory's lock, a study's
// lock and the lock of a study's summary writers are all this one.
#pragma once

#include <string>

class advisory_lock {
 public:
  enum class outcome { taken, busy, cannot_open, failed };

  advisory_lock() = default;
  ~advisory_lock();
  advisory_lock(advisory_lock&& other) noexcept;
  advisory_lock& operator=(advisory_lock&& other) noexcept;
  advisory_lock(const advisory_lock&) = delete;
  advisory_lock& operator=(const advisory_lock&) = delete;

  // Takes the lock on path without waiting: busy when another holds it,
  // cannot_open or failed (error() says why) when the directory cannot be
  // opened or locked. A descriptor handed down for this directory (inherited, -1:
  // none) is used in place of opening it anew, so that a parent's lock is
  // shared with it.
  outcome take(const std::string& path, int inherited = -1);
  // Takes the lock on path, waiting while another holds it.
  outcome wait_for(const std::string& path);
  bool held() const { return fd_ >= 0; }
  // The errno of a failed take.
  int error() const { return error_; }
  // Lets child processes share the lock: the descriptor stays open across
  // exec and its number is put in the environment variable. False when no
  // lock is held or either step fails.
  bool pass_down(const char* variable) const;

 private:
  outcome lock(const std::string& path, int inherited, int how);
  int fd_ = -1;
  int error_ = 0;
};
