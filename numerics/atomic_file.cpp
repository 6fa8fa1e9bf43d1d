#include "numerics/atomic_file.h"

#include "numerics/directories.h"
#include "numerics/failure_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// mkstemp's XXXXXX.
constexpr std::size_t temp_random_chars = 6;
}  // namespace

void atomic_file_remove_stale(const std::string& target) {
  namespace fs = std::filesystem;
  const fs::path path(target);
  const std::string prefix = path.filename().string() + atomic_temp_infix;
  std::error_code ec;
  fs::directory_iterator it(path.parent_path().empty() ? fs::path(".") : path.parent_path(), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() == prefix.size() + temp_random_chars && name.compare(0, prefix.size(), prefix) == 0 &&
        it->is_regular_file(ec))
      fs::remove(it->path(), ec);
  }
}

atomic_file::atomic_file(std::string target, bool quiet) : target_(std::move(target)) {
  make_parent_directories(target_);
  // Only one groundlab works in a directory at a time, so any temporary of
  // this target is left over from a run that was killed.
  atomic_file_remove_stale(target_);
  std::string pattern = target_ + atomic_temp_infix + std::string(temp_random_chars, 'X');
  int fd = mkstemp(pattern.data());
  if (fd < 0) {
    error_ = errno;
    if (!quiet) failure_line("ERROR: cannot write \"%s\": %s\n", target_.c_str(), std::strerror(error_));
    return;
  }
  temp_ = pattern;
  stream_ = fdopen(fd, "w");
  if (!stream_) {
    error_ = errno;
    if (!quiet) failure_line("ERROR: cannot write \"%s\": %s\n", target_.c_str(), std::strerror(error_));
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

bool atomic_file::finish() {
  if (!stream_) return false;
  bool ok = std::ferror(stream_) == 0;
  if (!ok) error_ = EIO;
  if (std::fclose(stream_) != 0 && ok) {
    ok = false;
    error_ = errno;
  }
  stream_ = nullptr;
  return ok;
}

bool atomic_file::publish() {
  if (temp_.empty() || committed_) return committed_;
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
    error_ = errno;
    return false;
  }
  committed_ = true;
  return true;
}

bool atomic_file::commit() {
  if (!stream_) return false;
  if (!finish() || !publish()) {
    failure_line("ERROR: cannot write \"%s\": %s\n", target_.c_str(), std::strerror(error_));
    std::remove(temp_.c_str());
    return false;
  }
  return true;
}
