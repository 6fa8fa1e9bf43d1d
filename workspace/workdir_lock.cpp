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

// The descriptor a pipeline passed down, when it is open on dir; -1
// otherwise. The variable is removed either way, so that the programs this
// one starts do not take it for theirs.
int passed_down_fd(const std::string& dir) {
  const char* value = std::getenv(workdir_lock_variable);
  if (!value) return -1;
  char* end = nullptr;
  errno = 0;
  const long fd = std::strtol(value, &end, 10);
  const bool number = errno == 0 && end != value && *end == '\0' && fd >= 0 && fd <= INT_MAX;
  unsetenv(workdir_lock_variable);
  if (!number) return -1;
  struct stat given, here;
  if (fstat(static_cast<int>(fd), &given) != 0 || stat(dir.c_str(), &here) != 0 || !S_ISDIR(given.st_mode) ||
      given.st_dev != here.st_dev || given.st_ino != here.st_ino)
    return -1;
  return static_cast<int>(fd);
}

}  // namespace

namespace {

// One line saying why the lock on `where` is not held.
void say_why_not(advisory_lock::outcome got, const advisory_lock& lock, const char* program, const char* which,
                 const std::string& where) {
  switch (got) {
    case advisory_lock::outcome::taken:
      break;
    case advisory_lock::outcome::busy:
      std::fprintf(stderr, "%s: another groundlab is running in the %s \"%s\"; not starting\n", program, which,
                   where.c_str());
      break;
    case advisory_lock::outcome::cannot_open:
      std::fprintf(stderr, "%s: cannot open the %s \"%s\": %s\n", program, which, where.c_str(),
                   std::strerror(lock.error()));
      break;
    case advisory_lock::outcome::failed:
      std::fprintf(stderr, "%s: cannot lock the %s \"%s\": %s\n", program, which, where.c_str(),
                   std::strerror(lock.error()));
      break;
  }
}

}  // namespace

advisory_lock workdir_lock(const char* program) {
  std::error_code ec;
  const std::string where = std::filesystem::current_path(ec).string();
  advisory_lock lock;
  // A passed-down descriptor shares the open directory, and with it the
  // lock, of the pipeline that started us: flock succeeds on it only when
  // that lock is ours to share (or free), never beside another holder.
  say_why_not(lock.take(".", passed_down_fd(".")), lock, program, "working directory", where);
  return lock;
}

advisory_lock directory_lock(const std::string& dir, const char* program) {
  advisory_lock lock;
  // The pipeline's workspace step makes the directory the pipeline holds.
  say_why_not(lock.take(dir, passed_down_fd(dir)), lock, program, "directory", dir);
  return lock;
}

bool workdir_lock_pass_down(const advisory_lock& lock) { return lock.pass_down(workdir_lock_variable); }
