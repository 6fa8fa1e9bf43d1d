// The records a task leaves beside its workspace: the marker of a finished
// task and the record of a failed one (why, its log and the log's last
// lines), written by the task itself or, when it could not, by its engine.
#pragma once

#include "study/study_dir.h"

#include <optional>
#include <string>
#include <vector>

struct task_failure {
  std::string why;
  std::vector<std::string> last_lines;
  std::optional<double> started, ended;  // seconds since the epoch, when the task knows them
};

// Replaces the task's failure record; false when it cannot be written.
bool task_failure_write(const task_paths& paths, const study_task& task, const task_failure& failure);

// Writes the marker of a finished task, last; false when it cannot be written.
bool task_done_write(const task_paths& paths, const study_task& task, double started, double ended);
