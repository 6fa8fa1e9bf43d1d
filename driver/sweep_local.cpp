/*
 * Runs a study's unfinished tasks as child processes, at most `jobs` at a time, each child being
 * this same program called with "sweep --task INDEX DIR". Results come back through the study
 * directory: a task's done marker decides whether it is started at all and whether it counts as
 * finished. One loop fills free slots, reaps the children that ended and redraws the progress line
 * until nothing is waiting or running. Then the failure records are printed and the number of
 * failures is returned.
 */
#include "driver/sweep_local.h"

#include "driver/study_dir.h"
#include "driver/sweep_progress.h"
#include "driver/sweep_report.h"
#include "driver/sweep_task.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {
namespace fs = std::filesystem;

pid_t start_task(const std::string& self, const std::string& dir, int index) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The task keeps what it has to say in its log and records.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // Has to follow the opening of descriptor 1, so that stderr copies /dev/null and not this
  // process's stdout; file actions run in the order they were added.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const std::string number = std::to_string(index);
  std::vector<std::string> argv = {self, "sweep", "--task", number, dir};
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}
}  // namespace

// Gives the number of tasks that failed in this run, or -1 when the program's own path cannot be
// found and nothing was started.
int sweep_local(const std::string& dir, const study& s, int jobs) {
  std::error_code ec;
  const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
  if (ec) {
    std::fprintf(stderr, "groundlab: cannot find the groundlab program: %s\n", ec.message().c_str());
    return -1;
  }
  const std::string where = fs::absolute(dir).string();
  // Tasks end (and stop their pipelines) when this process ends.
  setenv(sweep_parent_variable, std::to_string(getpid()).c_str(), 1);

  const std::vector<study_task> tasks = study_tasks(s);
  sweep_counts counts;
  counts.total = static_cast<int>(tasks.size());
  std::deque<int> waiting;
  // A task with only a failure record is queued again, so repeating the sweep retries what failed.
  for (const study_task& t : tasks) {
    if (fs::exists(study_task_paths(dir, t).done))
      ++counts.done;
    else
      waiting.push_back(t.index);
  }
  if (counts.done > 0 && waiting.empty())
    std::printf("sweep: all %d tasks finished before\n", counts.total);
  else if (counts.done > 0)
    std::printf("sweep: %d of %d tasks finished before; running the other %zu\n", counts.done, counts.total,
                waiting.size());
  std::vector<int> failed;
  std::map<pid_t, int> running;
  sweep_progress_display display;
  const auto started = std::chrono::steady_clock::now();
  for (;;) {
    // A task that cannot be started takes no slot, so the loop goes straight on to the next one.
    while (!waiting.empty() && static_cast<int>(running.size()) < jobs) {
      const int index = waiting.front();
      waiting.pop_front();
      const pid_t pid = start_task(self, where, index);
      if (pid < 0) {
        std::fprintf(stderr, "groundlab: cannot start task %d: %s\n", index, std::strerror(errno));
        failed.push_back(index);
        ++counts.failed;
        continue;
      }
      running[pid] = index;
    }
    int status = 0;
    pid_t ended;
    // waitpid gives 0 when children remain but none has ended and -1 when there are none; both end
    // this loop, so a pass never blocks.
    while ((ended = waitpid(-1, &status, WNOHANG)) > 0) {
      const auto it = running.find(ended);
      if (it == running.end()) continue;
      const int index = it->second;
      running.erase(it);
      ++counts.done_now;
      // Exit status 0 is not enough, since a later sweep goes by the marker.
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && fs::exists(study_task_paths(dir, tasks[index]).done)) {
        ++counts.done;
      } else {
        ++counts.failed;
        failed.push_back(index);
        sweep_report_unrecorded_failure(dir, tasks[index], status);
      }
    }
    counts.running = static_cast<int>(running.size());
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::string line = sweep_progress_line(counts, elapsed);
    const bool finished = running.empty() && waiting.empty();
    display.show(line, elapsed, finished);
    if (finished) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  display.end();
  unsetenv(sweep_parent_variable);
  sweep_report_failures(dir, s);
  return counts.failed;
}
