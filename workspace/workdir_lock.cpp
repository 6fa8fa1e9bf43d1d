#include "workspace/workdir_lock.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The descriptor a pipeline passed down, when it is open on the current
// directory; -1 otherwise. The variable is removed either way, so that the
// programs this one starts do not take it for theirs.
int passed_down_fd() {
  const char* value = std::getenv(workdir_lock_variable);
  if (!value) return -1;
  char* end = nullptr;
  errno = 0;
  const long fd = std::strtol(value, &end, 10);
  const bool number = errno == 0 && end != value && *end == '\0' && fd >= 0 && fd <= INT_MAX;
  unsetenv(workdir_lock_variable);
  if (!number) return -1;
  struct stat given, here;
  if (fstat(static_cast<int>(fd), &given) != 0 || stat(".", &here) != 0 || !S_ISDIR(given.st_mode) ||
      given.st_dev != here.st_dev || given.st_ino != here.st_ino)
    return -1;
  return static_cast<int>(fd);
}

}  // namespace

advisory_lock workdir_lock(const char* program) {
  std::error_code ec;
  const std::string where = std::filesystem::current_path(ec).string();
  advisory_lock lock;
  // A passed-down descriptor shares the open directory, and with it the
  // lock, of the pipeline that started us: flock succeeds on it only when
  // that lock is ours to share (or free), never beside another holder.
  switch (lock.take(".", passed_down_fd())) {
    case advisory_lock::outcome::taken:
      break;
    case advisory_lock::outcome::busy:
      std::fprintf(stderr, "%s: another groundlab is running in the working directory \"%s\"; not starting\n",
                   program, where.c_str());
      break;
    case advisory_lock::outcome::cannot_open:
      std::fprintf(stderr, "%s: cannot open the working directory \"%s\": %s\n", program, where.c_str(),
                   std::strerror(lock.error()));
      break;
    case advisory_lock::outcome::failed:
      std::fprintf(stderr, "%s: cannot lock the working directory \"%s\": %s\n", program, where.c_str(),
                   std::strerror(lock.error()));
      break;
  }
  return lock;
}

bool workdir_lock_pass_down(const advisory_lock& lock) { return lock.pass_down(workdir_lock_variable); }
