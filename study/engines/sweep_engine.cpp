/*
 * Drives an engine's tasks to their end with a progress display, builds the command line that runs
 * one task, and writes a failure record for a task that left none.
 */
#include "study/engines/sweep_engine.h"

#include "process/child_process.h"
#include "numerics/path_state.h"
#include "study/task_record.h"

#include <chrono>
#include <filesystem>
#include <thread>

void sweep_engine_follow(sweep_engine& engine, sweep_counts& counts) {
  sweep_progress_display display;
  const auto started = std::chrono::steady_clock::now();
  for (;;) {
    // Looking comes before showing, so the last line drawn holds the final counts, and no sleep
    // follows the look that reports the end.
    const bool finished = engine.look(counts);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    display.show(sweep_progress_line(counts, elapsed), elapsed, finished);
    if (finished) break;
    std::this_thread::sleep_for(std::chrono::duration<double>(engine.look_interval()));
  }
  display.end();
}

std::vector<std::string> sweep_task_command(const std::string& index, const std::string& dir) {
  return {running_program_path(), "sweep", "--task", index, dir};
}

void sweep_task_record_unrecorded(const std::string& dir, const study_task& task, const std::string& how,
                                  bool stale) {
  const task_paths paths = study_task_paths(dir, task);
  // A failure record already there (or a place that cannot be read) stays.
  if (!stale && !path_state_of(paths.failed).absent()) return;
  task_failure_write(paths, task, {how, {}, {}, {}});
}
