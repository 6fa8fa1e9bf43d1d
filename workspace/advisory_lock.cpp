/*
 * Ties a flock lock to the lifetime of one descriptor: taking stores it, moving hands it over,
 * destruction closes it. Both public ways of taking share one routine and differ in whether they
 * block.
 */
#include "workspace/advisory_lock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

advisory_lock::~advisory_lock() {
  if (fd_ >= 0) close(fd_);
}

advisory_lock::advisory_lock(advisory_lock&& other) noexcept : fd_(other.fd_), error_(other.error_) {
  // Leaves one owner, so the descriptor is closed once.
  other.fd_ = -1;
}

advisory_lock& advisory_lock::operator=(advisory_lock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    error_ = other.error_;
    other.fd_ = -1;
  }
  return *this;
}

advisory_lock::outcome advisory_lock::take(const std::string& path, int inherited) {
  return lock(path, inherited, LOCK_EX | LOCK_NB);
}

advisory_lock::outcome advisory_lock::wait_for(const std::string& path) { return lock(path, -1, LOCK_EX); }

advisory_lock::outcome advisory_lock::lock(const std::string& path, int inherited, int how) {
  int fd = inherited;
  if (fd >= 0) {
    // An inherited descriptor arrived open across exec; this keeps it from programs started later
    // unless pass_down is called.
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  } else {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      error_ = errno;
      return outcome::cannot_open;
    }
  }
  int locked;
  // Only a blocking wait is retried after a signal.
  do locked = flock(fd, how);
  while (locked != 0 && errno == EINTR && !(how & LOCK_NB));
  if (locked == 0) {
    // The former lock is given up only now, so a failed attempt leaves it held.
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
    return outcome::taken;
  }
  // Saved first because close may change errno. An inherited descriptor is closed on failure as
  // well.
  error_ = errno;
  close(fd);
  return error_ == EWOULDBLOCK ? outcome::busy : outcome::failed;
}

bool advisory_lock::pass_down(const char* variable) const {
  if (fd_ < 0) return false;
  if (fcntl(fd_, F_SETFD, 0) != 0) return false;
  return setenv(variable, std::to_string(fd_).c_str(), 1) == 0;
}
