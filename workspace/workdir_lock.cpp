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

// The descriptor that carries the lock, for the process's life.
int held_fd = -1;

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

bool workdir_lock(const char* program) {
  std::error_code ec;
  const std::string where = std::filesystem::current_path(ec).string();
  // A passed-down descriptor shares the open directory, and with it the
  // lock, of the pipeline that started us: flock succeeds on it only when
  // that lock is ours to share (or free), never beside another holder.
  int fd = passed_down_fd();
  if (fd >= 0) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  } else {
    // The directory itself carries the lock, so no lock file is left behind.
    fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      std::fprintf(stderr, "%s: cannot open the working directory \"%s\": %s\n", program, where.c_str(),
                   std::strerror(errno));
      return false;
    }
  }
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    held_fd = fd;
    return true;
  }
  const int error = errno;
  close(fd);
  if (error == EWOULDBLOCK)
    std::fprintf(stderr, "%s: another groundlab is running in the working directory \"%s\"; not starting\n",
                 program, where.c_str());
  else
    std::fprintf(stderr, "%s: cannot lock the working directory \"%s\": %s\n", program, where.c_str(),
                 std::strerror(error));
  return false;
}

bool workdir_lock_pass_down() {
  if (held_fd < 0) return false;
  if (fcntl(held_fd, F_SETFD, 0) != 0) return false;
  return setenv(workdir_lock_variable, std::to_string(held_fd).c_str(), 1) == 0;
}
