/*
 * Writes a file under a temporary name beside its target and renames it into place. The
 * constructor makes the directories and the temporary file, callers write through the stream, and
 * commit runs finish, publish and the directory sync in that order. The destructor removes a
 * temporary that was not published. The name checks recognise such temporaries from their spelling
 * alone.
 */
#include "numerics/atomic_file.h"

#include "numerics/directories.h"
#include "numerics/failure_line.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool is_atomic_temporary(const std::string& name) {
  const std::size_t at = name.rfind(atomic_temp_infix);
  const std::size_t infix = std::strlen(atomic_temp_infix);
  // For "w.tmp.groundlab-a1B2c3" the infix starts at 1, so the length must be 1 + 15 + 6 = 22. An
  // infix with no file name before it is refused.
  if (at == std::string::npos || at == 0 || name[at - 1] == '/' || name.size() != at + infix + atomic_temp_random_chars)
    return false;
  for (std::size_t i = at + infix; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

bool is_atomic_temporary_of(const std::string& temporary, const std::string& target) {
  return is_atomic_temporary(temporary) && temporary.size() == target.size() + std::strlen(atomic_temp_infix) +
                                                                   atomic_temp_random_chars &&
         temporary.compare(0, target.size(), target) == 0;
}

atomic_file::atomic_file(std::string target, bool quiet) : target_(std::move(target)) {
  // A directory that cannot be made gives the reason (a read-only disk),
  // not the "No such file or directory" of the file in it.
  if (!make_parent_directories(target_)) {
    error_ = errno;
    if (!quiet) failure_line("ERROR: cannot write \"%s\": %s\n", target_.c_str(), std::strerror(error_));
    return;
  }
  std::string pattern = target_ + atomic_temp_infix + std::string(atomic_temp_random_chars, 'X');
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    error_ = errno;
    if (!quiet) failure_line("ERROR: cannot write \"%s\": %s\n", target_.c_str(), std::strerror(error_));
    return;
  }
  temp_ = pattern;
  // mkstemp creates the file 0600; results are ordinary files.
  fchmod(fd, 0644);
  file_ = checked_stream(fd);
  if (!file_) {
    error_ = file_.error();
    if (!quiet) failure_line("ERROR: cannot write \"%s\": %s\n", target_.c_str(), std::strerror(error_));
    std::remove(temp_.c_str());
    // An empty temp_ makes publish return false and the destructor skip the removal.
    temp_.clear();
  }
}

atomic_file::~atomic_file() {
  file_.close();
  if (!committed_ && !temp_.empty()) std::remove(temp_.c_str());
}

bool atomic_file::finish() {
  if (!file_) return false;
  const bool ok = file_.sync();
  // close comes first in the expression so that the descriptor is released even after a failed
  // sync.
  return file_.close() && ok;
}

bool atomic_file::publish() {
  // A repeated call after success returns true without a second rename.
  if (temp_.empty() || committed_) return committed_;
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
    error_ = errno;
    return false;
  }
  committed_ = true;
  return true;
}

bool atomic_file::commit() {
  if (!file_) return false;
  if (!finish() || !publish() || !sync_parent_directory(target_)) {
    // A failed directory sync leaves error() at 0, so errno supplies the reason.
    const int why = error() ? error() : (errno ? errno : EIO);
    failure_line("ERROR: cannot write \"%s\": %s\n", target_.c_str(), std::strerror(why));
    if (!committed_) std::remove(temp_.c_str());
    return false;
  }
  return true;
}
