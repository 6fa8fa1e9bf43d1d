#include "study/engines/local_engine.h"
#include "numerics/path_state.h"

#include "numerics/seconds_since.h"
#include "process/child_process.h"
#include "process/stop_signals.h"
#include "study/engines/sweep_engine.h"
#include "study/study_dir.h"
#include "study/sweep_report.h"
#include "study/sweep_task.h"
#include "study/task_record.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <list>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

struct running_task {
  child_process process;
  int index;
  std::chrono::steady_clock::time_point started;
};


class local_engine : public sweep_engine {
 public:
  local_engine(const std::string& dir, const study& s, int jobs)
      : dir_(dir), where_(absolute_path(dir)), tasks_(study_tasks(s)), jobs_(jobs) {}

  bool submit(const std::vector<int>& unfinished) override {
    waiting_.assign(unfinished.begin(), unfinished.end());
    return true;
  }

  bool look(sweep_counts& counts) override {
    if (const int sig = stop_signal()) stop(sig);
    start_waiting(counts);
    for (auto it = running_.begin(); it != running_.end();) {
      child_status status;
      if (!it->process.ended(status)) {
        ++it;
        continue;
      }
      ended(*it, status, counts);
      it = running_.erase(it);
    }
    counts.running = static_cast<int>(running_.size());
    counts.slots = jobs_;
    counts.running_seconds.clear();
    for (const running_task& t : running_) counts.running_seconds.push_back(seconds_since(t.started));
    return running_.empty() && waiting_.empty();
  }

  double look_interval() const override { return 0.5; }

  // The local engine records a task's end as it sees it.
  void record_unrecorded() override {}

 private:
  void start_waiting(sweep_counts& counts) {
    while (!waiting_.empty() && static_cast<int>(running_.size()) < jobs_) {
      const int index = waiting_.front();
      waiting_.pop_front();
      child_options o;
      o.argv = sweep_task_command(std::to_string(index), where_);
      // The task keeps what it has to say in its log and records.
      o.in = o.out = o.err = stdio_plan::null();
      child_process task(o);
      if (!task.started()) {
        std::fprintf(stderr, "groundlab: cannot start task %d: %s\n", index, task.error().c_str());
        ++counts.failed;
        continue;
      }
      running_.push_back({std::move(task), index, std::chrono::steady_clock::now()});
    }
  }

  void ended(const running_task& task, const child_status& status, sweep_counts& counts) {
    const int index = task.index;
    ++counts.done_now;
    if (status.success() && task_finished(study_task_paths(dir_, tasks_[index]), tasks_[index])) {
      ++counts.done;
      counts.finished_seconds.push_back(seconds_since(task.started));
      return;
    }
    ++counts.failed;
    const std::string how = status.exited
                                ? "the task ended with status " + std::to_string(status.code) + " without a record"
                                : "the task ended by signal " + signal_text(status.signal) + " without a record";
    sweep_task_record_unrecorded(dir_, tasks_[index], how);
  }

  // A stop request ends the sweep and its tasks as one: the running tasks
  // are asked to stop, waited for, and run again next time.
  [[noreturn]] void stop(int sig) {
    // A task held stopped (SIGSTOP, a debugger) acts on the request only
    // once continued; one that does not end within the grace period is
    // killed, so that nothing outlives the sweep.
    for (running_task& t : running_) {
      t.process.signal(sig);
      t.process.signal(SIGCONT);
    }
    for (running_task& t : running_) t.process.wait_or_kill(stop_grace_seconds);
    if (isatty(1)) std::printf("\n");  // after the progress line rewritten in place
    std::printf("sweep: interrupted by signal %s; %zu running tasks were stopped and run again next time\n",
                signal_text(sig).c_str(), running_.size());
    stop_signal_obey(sig);
  }

  static constexpr double stop_grace_seconds = 30;
  std::string dir_, where_;
  std::vector<study_task> tasks_;
  int jobs_;
  std::deque<int> waiting_;
  std::list<running_task> running_;
};
}  // namespace

int sweep_local(const std::string& dir, const study& s, int jobs) {
  std::string why;
  if (running_program_path(&why).empty()) {
    std::fprintf(stderr, "groundlab: cannot find the groundlab program: %s\n", why.c_str());
    return -1;
  }
  stop_signals_catch();
  // Tasks end (and stop their pipelines) when this process ends.
  setenv(sweep_parent_variable, std::to_string(getpid()).c_str(), 1);
  sweep_counts counts;
  counts.total = static_cast<int>(s.variants.size() * s.seeds.size());
  std::vector<int> unfinished;
  for (const study_task& t : study_tasks(s)) {
    if (task_finished(study_task_paths(dir, t), t)) ++counts.done;
    else unfinished.push_back(t.index);
  }
  if (counts.done > 0 && unfinished.empty())
    std::printf("sweep: all %d tasks finished before\n", counts.total);
  else if (counts.done > 0)
    std::printf("sweep: %d of %d tasks finished before; running the other %zu\n", counts.done, counts.total,
                unfinished.size());
  local_engine engine(dir, s, jobs);
  engine.submit(unfinished);
  sweep_engine_follow(engine, counts);
  unsetenv(sweep_parent_variable);
  sweep_report_failures(dir, s);
  return counts.failed;
}
