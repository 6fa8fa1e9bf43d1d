/*
 * Starts programs with fork and exec, connects their standard streams, and waits for them,
 * collects their output or kills them. The constructor does all the starting and learns through a
 * close-on-exec pipe whether exec worked, so a failure becomes an error text in the parent. After
 * that, a pid_ above 0 means a child not yet reaped; ended, wait, collect and kill set it to -1 on
 * reaping, and the destructor kills a child that is left. group_ keeps its value beyond that, for
 * kill_leftovers.
 */
#include "process/child_process.h"

#include <chrono>
#include <cstdio>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <initializer_list>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// A descriptor closed when it goes out of scope.
struct owned_fd {
  int fd = -1;
  owned_fd() = default;
  explicit owned_fd(int f) : fd(f) {}
  ~owned_fd() {
    if (fd >= 0) close(fd);
  }
  // A copy would close the same number twice, and the second close could hit a descriptor opened
  // since.
  owned_fd(const owned_fd&) = delete;
  owned_fd& operator=(const owned_fd&) = delete;
  int release() {
    const int f = fd;
    fd = -1;
    return f;
  }
};

// The descriptors the child's three streams come from, opened in the parent
// so that a bad path is told there. -1: inherit.
struct stream_ends {
  owned_fd child[3];   // dup'ed onto 0, 1, 2 in the child
  owned_fd parent[3];  // the parent's ends of pipes
};

bool open_stream(const stdio_plan& plan, int which, stream_ends& ends, std::string& why) {
  const bool input = which == 0;
  switch (plan.how) {
    case stdio_plan::kind::inherit:
    case stdio_plan::kind::to_stdout:
      // The entry stays -1, which become_child skips; for to_stdout it copies 1 onto 2 itself.
      return true;
    case stdio_plan::kind::null:
      // O_CLOEXEC keeps this number out of the new program; the copies dup2 makes on 0, 1 and 2 do
      // not carry the flag.
      ends.child[which].fd = open("/dev/null", (input ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
      break;
    case stdio_plan::kind::file:
      ends.child[which].fd = input ? open(plan.path.c_str(), O_RDONLY | O_CLOEXEC)
                                   : open(plan.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (ends.child[which].fd < 0) break;
      return true;
    case stdio_plan::kind::pipe: {
      int fds[2];
      if (pipe2(fds, O_CLOEXEC) != 0) break;
      // fds[0] is the reading end: the child gets it for its input and fds[1] for an output, the
      // parent the opposite one.
      ends.child[which].fd = input ? fds[0] : fds[1];
      ends.parent[which].fd = input ? fds[1] : fds[0];
      return true;
    }
  }
  if (ends.child[which].fd >= 0) return true;
  why = std::strerror(errno);
  return false;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void become_child(const child_options& o, char* const* argv, const int fds[3], pid_t parent,
                               int report_fd) {
  // Dies with the process that started it; if that ended already, now.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);
  if (o.own_group) setpgid(0, 0);
  // Stop requests reach the program as they would a fresh one, even where
  // ours were ignored (a background job of a script ignores SIGINT).
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  sigemptyset(&defaults.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGPIPE}) sigaction(s, &defaults, nullptr);
  // The signal mask survives exec as well, so a signal blocked in the parent would stay blocked in
  // the program.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int i = 0; i < 3; ++i)
    if (fds[i] >= 0 && dup2(fds[i], i) < 0) goto failed;
  // Must follow the loop, so that 1 is already the child's final output when 2 is made a copy of
  // it.
  if (o.err.how == stdio_plan::kind::to_stdout && dup2(1, 2) < 0) goto failed;
  if (!o.directory.empty() && chdir(o.directory.c_str()) != 0) goto failed;
  if (o.search_path)
    execvp(argv[0], argv);
  else
    execv(argv[0], argv);
failed:
  // Reached only on failure, as a successful exec does not return. errno is saved before write can
  // change it.
  const int error = errno;
  if (write(report_fd, &error, sizeof error) < 0) {
    // Nothing more can be told.
  }
  // _exit leaves alone the stdio buffers copied from the parent, whose pending text would
  // otherwise come out twice.
  _exit(127);
}

// Reads whether exec failed (the errno the child wrote before ending) or
// succeeded (the pipe closed on exec).
int exec_error(int report_fd) {
  int error = 0;
  for (;;) {
    const ssize_t n = read(report_fd, &error, sizeof error);
    if (n < 0 && errno == EINTR) continue;
    // A whole int is the child's errno; end of file gives 0. The caller must close its own writing
    // end first, or the end of file never comes.
    return n == static_cast<ssize_t>(sizeof error) ? error : 0;
  }
}

// A child that stops reading its input (it failed, or needs no more) must
// not end us by SIGPIPE: the write then fails with EPIPE instead.
void write_all(int fd, const std::string& text) {
  // The signal action belongs to the whole process, so restore puts the former one back on every
  // return.
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &before);
  struct restore {
    const struct sigaction& was;
    ~restore() { sigaction(SIGPIPE, &was, nullptr); }
  } restore_after{before};
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the child reads no more; it sees the end of its input
    done += static_cast<std::size_t>(n);
  }
}

// With WNOHANG, got is 0 while the child still runs; the status means something only when got
// equals pid.
int wait_status_of(pid_t pid, int flags, pid_t& got) {
  int status = 0;
  do got = waitpid(pid, &status, flags);
  while (got < 0 && errno == EINTR);
  return status;
}

}  // namespace

child_status child_status::from_wait(int wait_status) {
  child_status s;
  if (WIFEXITED(wait_status)) {
    s.exited = true;
    s.code = WEXITSTATUS(wait_status);
  } else if (WIFSIGNALED(wait_status)) {
    s.signal = WTERMSIG(wait_status);
  }
  return s;
}

std::string child_status::description() const {
  // Tested first, because a child stopped at its limit was killed and would otherwise be told as a
  // plain signal.
  if (overran > 0) {
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", overran);
    return std::string("killed after running past its time limit of ") + limit + " s";
  }
  return exited ? "exit " + std::to_string(code) : "killed by signal " + signal_text(signal);
}

std::string signal_text(int signal) { return std::to_string(signal) + " (" + strsignal(signal) + ")"; }

child_process::child_process(const child_options& o) : own_group_(o.own_group) {
  stream_ends ends;
  const stdio_plan* plans[3] = {&o.in, &o.out, &o.err};
  for (int i = 0; i < 3; ++i)
    if (!open_stream(*plans[i], i, ends, error_)) {
      stream_failed_ = true;
      return;
    }
  // Built before fork, since allocating is not async-signal-safe in the child. The pointers lead
  // into the strings of o.argv, and exec needs the null at the end.
  std::vector<char*> argv;
  for (const std::string& a : o.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int report[2];
  if (o.argv.empty() || pipe2(report, O_CLOEXEC) != 0) {
    error_ = o.argv.empty() ? "no program given" : std::strerror(errno);
    return;
  }
  owned_fd report_read(report[0]), report_write(report[1]);
  const int fds[3] = {ends.child[0].fd, ends.child[1].fd, ends.child[2].fd};
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) become_child(o, argv.data(), fds, parent, report[1]);
  if (pid < 0) {
    error_ = std::strerror(errno);
    return;
  }
  // The group exists before anyone signals it, whoever runs first.
  if (o.own_group) setpgid(pid, pid);
  // While the parent held the writing end of an output pipe, reading it would never reach the end
  // of file.
  for (owned_fd& f : ends.child) close(f.release());
  close(report_write.release());
  // Waits until exec has succeeded or failed. A failed child is reaped here and pid_ is not set,
  // so nothing later waits for it or signals it.
  if (const int error = exec_error(report_read.fd)) {
    pid_t got;
    wait_status_of(pid, 0, got);
    error_ = std::strerror(error);
    return;
  }
  pid_ = pid;
  if (o.own_group) group_ = pid;
  if (o.in.how == stdio_plan::kind::pipe) {
    write_all(ends.parent[0].fd, o.input);
    close(ends.parent[0].release());
  }
  out_fd_ = ends.parent[1].release();
  err_fd_ = ends.parent[2].release();
}

child_process::child_process(child_process&& other) noexcept
    : pid_(other.pid_), group_(other.group_), own_group_(other.own_group_), out_fd_(other.out_fd_), err_fd_(other.err_fd_),
      error_(std::move(other.error_)) {
  // The source has to forget the child, or its destructor would kill it and close the descriptors
  // that now belong here.
  other.pid_ = -1;
  other.out_fd_ = other.err_fd_ = -1;
}

child_process::~child_process() {
  if (pid_ > 0) kill();
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
}

bool child_process::ended(child_status& status) {
  if (pid_ <= 0) return false;
  pid_t got;
  const int raw = wait_status_of(pid_, WNOHANG, got);
  if (got != pid_) return false;
  status = child_status::from_wait(raw);
  // Once reaped, the number may go to another process, so it must not be signalled or waited for
  // again.
  pid_ = -1;
  return true;
}

bool child_process::wait(child_status& status, double time_limit) {
  if (pid_ <= 0) return false;
  if (time_limit <= 0) {
    pid_t got;
    const int raw = wait_status_of(pid_, 0, got);
    if (got != pid_) return false;
    status = child_status::from_wait(raw);
    pid_ = -1;
    return true;
  }
  const timespec tick{0, 20 * 1000 * 1000};
  // Time is counted in ticks, not read from a clock: a limit of 0.05 checks at 0, 0.02 and 0.04,
  // then once more after the loop.
  for (double waited = 0; waited < time_limit; waited += 0.02) {
    if (ended(status)) return true;
    nanosleep(&tick, nullptr);
  }
  return ended(status);
}

child_status child_process::collect(std::string& out, std::string& err) { return collect(out, err, 0); }

child_status child_process::wait_or_kill(double time_limit) {
  child_status status;
  if (wait(status, time_limit)) return status;
  status = kill();
  status.overran = time_limit;
  return status;
}

child_status child_process::collect(std::string& out, std::string& err, double time_limit) {
  // Both pipes are polled together, so that a child filling one does not block while the other is
  // being read. poll passes over negative descriptors.
  pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  std::string* into[2] = {&out, &err};
  int open_count = (out_fd_ >= 0) + (err_fd_ >= 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(time_limit);
  while (open_count > 0) {
    int wait_ms = -1;
    if (time_limit > 0) {
      const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) {
        close(out_fd_);
        close(err_fd_);
        out_fd_ = err_fd_ = -1;
        child_status status = kill();
        status.overran = time_limit;
        return status;
      }
      // The added 1 rounds up: with 0.4 ms left the cast gives 0, and poll would return at once,
      // over and over, until the deadline.
      wait_ms = static_cast<int>(left * 1000) + 1;
    }
    const int ready = poll(fds, 2, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // The end of file comes only when every holder of the writing end has closed it, the
        // child's own children included.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  close(out_fd_);
  close(err_fd_);
  out_fd_ = err_fd_ = -1;
  if (time_limit > 0) {
    const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    // wait takes 0 as no limit, so a spent deadline is passed as 1 ms.
    child_status status = wait_or_kill(left > 0 ? left : 0.001);
    // wait_or_kill knows only the time that was left: of a 10 s limit with 0.3 s to go it reports
    // 0.3, which is put back to 10 here.
    if (status.overran > 0) status.overran = time_limit;
    return status;
  }
  child_status status;
  wait(status);
  return status;
}

void child_process::signal(int sig) const {
  // Without this test a pid_ of -1 could reach ::kill, where -1 addresses every process we may
  // signal.
  if (pid_ <= 0) return;
  ::kill(own_group_ ? -pid_ : pid_, sig);
}

child_status child_process::kill() {
  child_status status;
  if (pid_ <= 0) return status;
  signal(SIGKILL);
  // Needs no time limit, since SIGKILL cannot be caught or ignored; it also reaps the child.
  wait(status);
  return status;
}

void child_process::kill_leftovers() const {
  // Works after the child was reaped, when signal() no longer does anything, and reaches processes
  // it left in its group.
  if (group_ > 0) ::kill(-group_, SIGKILL);
}

child_output child_output_of(const std::vector<std::string>& argv) {
  child_options o;
  o.argv = argv;
  o.search_path = true;
  o.in = stdio_plan::null();
  o.out = stdio_plan::pipe();
  o.err = stdio_plan::pipe();
  child_output result;
  child_process child(o);
  if (!child.started()) {
    result.error = child.error();
    return result;
  }
  result.started = true;
  const child_status status = child.collect(result.out, result.err);
  // -1 stands for an end by signal; result.started tells it from a program that did not start.
  result.status = status.exited ? status.code : -1;
  return result;
}

const std::string& running_program_path(std::string* why) {
  // Filled by the initialiser of path, which runs once, on the first call. A failure is kept too:
  // later calls give the same empty path and the same reason.
  static std::string error;
  static const std::string path = [] {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) error = ec.message();
    return ec ? std::string() : self.string();
  }();
  if (why) *why = error;
  return path;
}
