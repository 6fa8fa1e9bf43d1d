/*
 * Opens regular files only and reads them whole or line by line. regular_file_open does the checks
 * for both ways and returns a descriptor that the caller owns, held here in a file_descriptor that
 * closes it. Failures come back as a reason in why, not as printed lines.
 */
#include "numerics/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int regular_file_open(const std::string& path, std::string& why) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    why = std::strerror(errno);
    return -1;
  }
  if (S_ISDIR(st.st_mode)) {
    why = "it is a directory";
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    why = "it is not a regular file";
    return -1;
  }
  // Non-blocking, in case a FIFO took the file's place since the look.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return -1;
  }
  // Checks the descriptor itself, because the path may have come to name something else between
  // stat and open.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    why = "it is not a regular file";
    return -1;
  }
  return fd;
}

bool regular_file_read(const std::string& path, std::string& text, std::string& why) {
  const file_descriptor fd(regular_file_open(path, why));
  if (fd.get() < 0) return false;
  // Collected apart, so text keeps its old contents when a read fails midway.
  std::string read_text;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      why = std::strerror(errno);
      return false;
    }
    if (got == 0) break;
    read_text.append(buffer, static_cast<std::size_t>(got));
  }
  text = std::move(read_text);
  return true;
}

file_descriptor::~file_descriptor() {
  if (fd_ >= 0) close(fd_);
}

// regular_file_open writes its reason into why_ while fd_ is being initialised, so why_ must be
// declared before fd_ in the class.
line_reader::line_reader(const std::string& path, std::size_t max_length)
    : fd_(regular_file_open(path, why_)), max_length_(max_length) {}

bool line_reader::next(std::string& line) {
  // After a failure every later call returns false too.
  if (fd_.get() < 0 || !why_.empty()) return false;
  for (;;) {
    const std::size_t end = pending_.find('\n', used_);
    // With "ab\ncd" the first call returns "ab" and sets used_ to 3; "cd" has no newline and is
    // returned once the end is reached.
    if (end != std::string::npos || (at_end_ && used_ < pending_.size())) {
      const std::size_t stop = end == std::string::npos ? pending_.size() : end;
      if (stop - used_ > max_length_) break;
      line.assign(pending_, used_, stop - used_);
      used_ = end == std::string::npos ? pending_.size() : end + 1;
      return true;
    }
    if (at_end_) return false;
    // Stops an endless line early: pending_ does not grow far past max_length_ plus one buffer.
    if (pending_.size() - used_ > max_length_) break;
    pending_.erase(0, used_);
    used_ = 0;
    char buffer[1 << 16];
    const ssize_t got = read(fd_.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      why_ = std::strerror(errno);
      return false;
    }
    // The loop runs once more after the end, to hand out an unfinished last line.
    if (got == 0) at_end_ = true;
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
  why_ = "a line is longer than " + std::to_string(max_length_) + " characters";
  return false;
}

bool regular_file_read(const std::string& path, std::string& text) {
  std::string why;
  return regular_file_read(path, text, why);
}
