#include "study/sweep_task.h"

#include "numerics/path_state.h"
#include "numerics/printable_text.h"

#include "pipeline/step_process.h"
#include "process/child_process.h"
#include "process/stop_signals.h"
#include "study/study_dir.h"
#include "study/task_record.h"
#include "workspace/advisory_lock.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The pipeline of one task: groundlab run --pipeline in the task's workspace.
std::vector<std::string> pipeline_command(const study& s, const study_task& task, const task_paths& paths) {
  std::vector<std::string> argv = {running_program_path(), "--seed", std::to_string(task.seed), "--workdir",
                                   absolute_path(paths.workspace)};
  if (!paths.learner.empty()) argv.insert(argv.end(), {"--learner", absolute_path(paths.learner)});
  argv.insert(argv.end(), {"run", "--pipeline"});
  argv.insert(argv.end(), s.pipeline_args.begin(), s.pipeline_args.end());
  return argv;
}

// How the pipeline ended: empty when it succeeded, else why not; a stop
// request ends it at once (its whole process group) and is told in `stopped`.
std::string follow_pipeline(child_process& pipeline, int& stopped) {
  child_status status;
  while (!pipeline.ended(status)) {
    if ((stopped = stop_signal())) {
      pipeline.kill();
      return "stopped by signal " + signal_text(stopped);
    }
    usleep(200000);
  }
  // Steps the pipeline left running (none, normally) end with it.
  pipeline.kill_leftovers();
  // A stop that came as the pipeline ended (the task itself held stopped
  // meanwhile) still stops the task: it must not vouch for its work.
  if ((stopped = stop_signal())) return "stopped by signal " + signal_text(stopped);
  if (!status.exited) return "the pipeline ended by signal " + signal_text(status.signal);
  if (status.code != 0) return "the pipeline ended with status " + std::to_string(status.code);
  return "";
}

struct task_run {
  const study_task& task;
  task_paths paths;
  std::string title;
  double started = 0;
  bool local = false;  // started by the local engine
};

int failed(const task_run& t, const std::string& why) {
  task_failure f{why, last_lines_of(t.paths.log, 15), t.started, now_seconds()};
  task_failure_write(t.paths, t.task, f);
  std::printf("%s failed: %s\n", t.title.c_str(), why.c_str());
  for (const std::string& line : f.last_lines) std::printf("    %s\n", line.c_str());
  return 1;
}

// A local sweep that is stopped stops its tasks: such a task is unfinished,
// not failed, and runs again next time. Its log says so; it ends as the
// signal asked.
[[noreturn]] void interrupted(const task_run& t, int sig) {
  const std::string line = t.title + " interrupted by signal " + signal_text(sig) + "; it runs again next time";
  std::ofstream(t.paths.log, std::ios::app) << line << "\n";
  std::printf("%s\n", line.c_str());
  stop_signal_obey(sig);
}

// Whatever an interrupted attempt left goes; the task starts clean. A
// workspace that a groundlab still works in (started there by hand, say) is
// not removed from under it: its lock is taken first, and held while the
// files go.
std::string clean_workspace(const task_paths& paths) {
  advisory_lock in_use;
  if (path_state_of(paths.workspace).directory()) {
    switch (in_use.take(paths.workspace)) {
      case advisory_lock::outcome::taken: break;
      case advisory_lock::outcome::busy:
        return "another groundlab is running in its workspace " + paths.workspace + "; it was left as it is";
      default:
        return "cannot lock its workspace " + paths.workspace + ": " + std::strerror(in_use.error());
    }
  }
  std::error_code ec;
  fs::remove(paths.done, ec);  // a marker that did not prove the task finished
  fs::remove(paths.failed, ec);
  fs::remove(paths.log, ec);
  fs::remove_all(paths.workspace, ec);
  fs::create_directories(paths.workspace, ec);
  return ec ? "cannot make the workspace " + paths.workspace + ": " + ec.message() : "";
}

int run_pipeline(const study& s, task_run& t) {
  if (const std::string why = clean_workspace(t.paths); !why.empty()) return failed(t, why);
  std::string why;
  if (running_program_path(&why).empty()) return failed(t, "cannot find the groundlab program: " + why);
  // One BLAS thread per task: the engines run one task per core.
  setenv("OPENBLAS_NUM_THREADS", "1", 1);
  setenv("OMP_NUM_THREADS", "1", 1);
  child_options o;
  o.argv = pipeline_command(s, t.task, t.paths);
  o.in = stdio_plan::null();
  o.out = stdio_plan::file(t.paths.log);
  o.err = stdio_plan::to_stdout();
  // Its own process group, so that stopping the task stops every step it started.
  o.own_group = true;
  child_process pipeline(o);
  if (!pipeline.started()) return failed(t, "cannot start the pipeline: " + pipeline.error());
  int stopped = 0;
  const std::string ended = follow_pipeline(pipeline, stopped);
  if (stopped && t.local) interrupted(t, stopped);
  if (!ended.empty()) return failed(t, ended);
  if (!task_done_write(t.paths, t.task, t.started, now_seconds(), why)) return failed(t, why);
  std::printf("%s finished in %.1f s\n", t.title.c_str(), now_seconds() - t.started);
  return 0;
}
}  // namespace

int sweep_task_run(const std::string& dir, int index) {
  // Stop requests (Slurm's time limit, Ctrl-C, the local engine ending)
  // interrupt the wait for the pipeline rather than restarting it.
  stop_signals_catch();
  // Started by the local engine: end with it. A sweep that ends normally
  // stops its tasks itself; one that died at once (SIGKILL) can do nothing
  // more, and only SIGKILL ends a task that someone holds stopped.
  const char* parent = std::getenv(sweep_parent_variable);
  if (parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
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
    std::fprintf(stderr, "groundlab: the study in %s has tasks 0 to %zu, not %d\n", printable_text(dir).c_str(),
                 tasks.size() - 1,
                 index);
    return 2;
  }
  task_run t{tasks[index], study_task_paths(dir, tasks[index]), "", now_seconds(), parent != nullptr};
  t.title = "task " + std::to_string(index) + " (" + t.task.variant->name + ", seed " + std::to_string(t.task.seed) + ")";
  const task_done_state done = task_done_read(t.paths, t.task);
  if (done.finished) {
    std::printf("%s finished before\n", t.title.c_str());
    return 0;
  }
  if (done.marker) std::printf("%s: %s; it runs again\n", t.title.c_str(), done.why.c_str());
  return run_pipeline(s, t);
}
