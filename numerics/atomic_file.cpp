#include "numerics/atomic_file.h"

#include "numerics/directories.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

atomic_file::atomic_file(std::string target) : target_(std::move(target)) {
  make_parent_directories(target_);
  std::string pattern = target_ + ".tmp.XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd < 0) {
    std::printf("ERROR: cannot write \"%s\": %s\n", target_.c_str(), std::strerror(errno));
    return;
  }
  temp_ = pattern;
  stream_ = fdopen(fd, "w");
  if (!stream_) {
    std::printf("ERROR: cannot write \"%s\": %s\n", target_.c_str(), std::strerror(errno));
    close(fd);
    std::remove(temp_.c_str());
    temp_.clear();
    return;
  }
  // mkstemp creates the file 0600; results are ordinary files.
  fchmod(fd, 0644);
}

atomic_file::~atomic_file() {
  if (stream_) std::fclose(stream_);
  if (!committed_ && !temp_.empty()) std::remove(temp_.c_str());
}

bool atomic_file::commit() {
  if (!stream_) return false;
  bool ok = std::ferror(stream_) == 0;
  int saved_errno = errno;
  if (std::fclose(stream_) != 0) {
    ok = false;
    saved_errno = errno;
  }
  stream_ = nullptr;
  if (ok && std::rename(temp_.c_str(), target_.c_str()) != 0) {
    ok = false;
    saved_errno = errno;
  }
  if (!ok) {
    std::printf("ERROR: cannot write \"%s\": %s\n", target_.c_str(), std::strerror(saved_errno));
    std::remove(temp_.c_str());
    return false;
  }
  committed_ = true;
  return true;
}
