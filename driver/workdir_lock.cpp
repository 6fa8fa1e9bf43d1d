#include "driver/workdir_lock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

bool workdir_lock() {
  std::error_code ec;
  const std::string where = std::filesystem::current_path(ec).string();
  // The directory itself carries the lock, so no lock file is left behind;
  // the descriptor stays open (and the lock held) for the process's life.
  const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "groundlab: cannot open the working directory \"%s\": %s\n", where.c_str(),
                 std::strerror(errno));
    return false;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  const int error = errno;
  close(fd);
  if (error == EWOULDBLOCK)
    std::fprintf(stderr, "groundlab: another groundlab is running in the working directory \"%s\"; not starting\n",
                 where.c_str());
  else
    std::fprintf(stderr, "groundlab: cannot lock the working directory \"%s\": %s\n", where.c_str(),
                 std::strerror(error));
  return false;
}
