/*
 * Carries out one task of a study: it clears what an earlier attempt left, runs this same program
 * with "run --pipeline" as a child and waits for it. The outcome is left as a JSON file, either a
 * done marker or a failure record with the last log lines. Signal handlers only set a flag; the
 * wait loop polls that flag and the child in turn, and on a stop it kills the child's whole
 * process group and records the reason.
 */
#include "driver/sweep_task.h"

#include "driver/study_dir.h"
#include "numerics/atomic_file.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
namespace fs = std::filesystem;
using json = nlohmann::json;

// Set by the handler and read by the wait loop; 0 means no stop was asked for. volatile
// sig_atomic_t is a type a signal handler may write.
volatile std::sig_atomic_t stop_signal = 0;
void note_stop(int signal) { stop_signal = signal; }

// Stop requests (Slurm's time limit, Ctrl-C, the local engine ending)
// interrupt the wait for the pipeline rather than restarting it.
void catch_stop_signals() {
  struct sigaction action {};
  action.sa_handler = note_stop;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
}

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::vector<std::string> last_lines(const std::string& path, std::size_t count) {
  std::deque<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
    if (lines.size() > count) lines.pop_front();
  }
  return {lines.begin(), lines.end()};
}

bool write_record(const std::string& path, const json& record) {
  atomic_file out(path);
  if (!out.stream()) return false;
  std::fputs((record.dump() + "\n").c_str(), out.stream());
  return out.commit();
}

// Starts the pipeline in its own process group (so that stopping the task
// stops every step it started); gives its process id or -1.
pid_t start_pipeline(const std::vector<std::string>& argv, const std::string& log) {
  // O_CLOEXEC closes these two descriptors in the child; the copies made at 0, 1 and 2 do not
  // carry the flag and stay open.
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out < 0 || in < 0) {
    if (out >= 0) close(out);
    if (in >= 0) close(in);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, out, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Group 0 asks for a new group whose id is the child's own process id, which is what kill(-pid,
  // ...) relies on.
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t none, defaults;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigemptyset(&defaults);
  // A signal that is ignored stays ignored across an exec, so the stop signals are set back to
  // their default action for the pipeline.
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, s);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  const int spawned = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(out);
  close(in);
  return spawned == 0 ? pid : -1;
}
}  // namespace

// Gives 0 when the done marker exists, 1 when the task failed or its parent is already gone, and 2
// when the study cannot be read or has no such index. The missing parent and status 2 leave no
// record.
int sweep_task_run(const std::string& dir, int index) {
  // Comes first so that a stop arriving during the set-up is remembered and handled, with a
  // record, once the wait loop starts.
  catch_stop_signals();
  // Started by the local engine: end with it.
  if (const char* parent = std::getenv(sweep_parent_variable)) {
    // The order matters: a parent that died before this call sends no signal, so its id is
    // compared afterwards with the one the engine put in the environment.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (std::to_string(getppid()) != parent) return 1;
  }
  study s;
  std::string error;
  if (!study_dir_read(dir, s, error)) {
    std::fprintf(stderr, "groundlab: %s\n", error.c_str());
    return 2;
  }
  const std::vector<study_task> tasks = study_tasks(s);
  if (index < 0 || index >= static_cast<int>(tasks.size())) {
    std::fprintf(stderr, "groundlab: the study in %s has tasks 0 to %zu, not %d\n", dir.c_str(), tasks.size() - 1,
                 index);
    return 2;
  }
  const study_task& task = tasks[index];
  const task_paths paths = study_task_paths(dir, task);
  const std::string title =
      "task " + std::to_string(index) + " (" + task.variant->name + ", seed " + std::to_string(task.seed) + ")";
  // Checked before anything is deleted, so running a finished task again leaves its files alone.
  if (fs::exists(paths.done)) {
    std::printf("%s finished before\n", title.c_str());
    return 0;
  }

  // Whatever an interrupted attempt left goes; the task starts clean.
  std::error_code ec;
  fs::remove(paths.failed, ec);
  fs::remove(paths.log, ec);
  fs::remove_all(paths.workspace, ec);
  // Overwrites ec, so the test below sees the result of this call and not of the removals.
  fs::create_directories(paths.workspace, ec);
  const double started = now_seconds();
  // Gives 1, so that later exits can be written as return failed(...). The log is read at the
  // moment of the call and includes what the pipeline has written by then.
  auto failed = [&](const std::string& why) {
    json record = {{"task", index},       {"variant", task.variant->name}, {"seed", task.seed},
                   {"why", why},          {"log", paths.log},              {"last_lines", last_lines(paths.log, 15)},
                   {"started", started},  {"ended", now_seconds()}};
    write_record(paths.failed, record);
    std::printf("%s failed: %s\n", title.c_str(), why.c_str());
    for (const json& line : record["last_lines"]) std::printf("    %s\n", line.get<std::string>().c_str());
    return 1;
  };
  if (ec) return failed("cannot make the workspace " + paths.workspace + ": " + ec.message());

  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return failed("cannot find the groundlab program: " + ec.message());
  std::vector<std::string> argv = {self.string(), "--seed", std::to_string(task.seed), "--workdir",
                                   fs::absolute(paths.workspace).string()};
  if (!paths.learner.empty()) argv.insert(argv.end(), {"--learner", fs::absolute(paths.learner).string()});
  argv.insert(argv.end(), {"run", "--pipeline"});
  argv.insert(argv.end(), s.pipeline_args.begin(), s.pipeline_args.end());
  // One BLAS thread per task: the engines run one task per core.
  setenv("OPENBLAS_NUM_THREADS", "1", 1);
  // Both variables are set in this process and reach the pipeline through environ.
  setenv("OMP_NUM_THREADS", "1", 1);

  const pid_t pid = start_pipeline(argv, paths.log);
  if (pid < 0) return failed(std::string("cannot start the pipeline: ") + std::strerror(errno));
  int status = 0;
  for (;;) {
    if (stop_signal) {
      // SIGKILL cannot be caught, so the blocking wait that follows only has to collect the ended
      // child.
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      return failed("stopped by signal " + std::to_string(stop_signal) + " (" + strsignal(stop_signal) + ")");
    }
    // Gives 0 while the pipeline runs; an interrupted call goes round again and meets the stop
    // flag first.
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) break;
    if (ended < 0 && errno != EINTR) return failed(std::string("lost the pipeline: ") + std::strerror(errno));
    usleep(200000);
  }
  // Steps the pipeline left running (none, normally) end with it.
  kill(-pid, SIGKILL);
  if (WIFSIGNALED(status))
    return failed("the pipeline ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                  strsignal(WTERMSIG(status)) + ")");
  if (WEXITSTATUS(status) != 0) return failed("the pipeline ended with status " + std::to_string(WEXITSTATUS(status)));
  // Written last, after the pipeline has exited with 0, so that its presence stands for a complete
  // task. If it cannot be written the task counts as failed, because a later sweep would run it
  // again.
  json marker = {{"task", index}, {"variant", task.variant->name}, {"seed", task.seed}, {"started", started},
                 {"ended", now_seconds()}};
  if (!write_record(paths.done, marker)) return failed("cannot write " + paths.done);
  std::printf("%s finished in %.1f s\n", title.c_str(), now_seconds() - started);
  return 0;
}
