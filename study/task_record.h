// The records a task leaves beside its workspace: the marker of a finished
// task and the record of a failed one (why, its log and the log's last
// lines), written by the task itself or, when it could not, by its engine.
//
// A marker proves that its task finished: it names the task and vouches for
// the records its pipeline left, the first bytes of the workspace's
// results.jsonl (their length, number of lines and FNV-1a checksum). A
// marker that does not, or whose records are no longer those, leaves the
// task unfinished; records appended after it (a key run by hand in the
// workspace) are not the pipeline's and are left out.
#pragma once

#include "study/study_dir.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct task_failure {
  std::string why;
  std::vector<std::string> last_lines;
  std::optional<double> started, ended;  // seconds since the epoch, when the task knows them
};

// Replaces the task's failure record; false when it cannot be written.
bool task_failure_write(const task_paths& paths, const study_task& task, const task_failure& failure);

// Writes the marker of a finished task, last, vouching for the records in
// its workspace now; false (why set) when they cannot be read or it cannot
// be written.
bool task_done_write(const task_paths& paths, const study_task& task, double started, double ended,
                     std::string& why);

// What a task's marker says.
struct task_done_state {
  bool marker = false;    // a marker is there
  bool finished = false;  // and proves the task finished
  std::string why;        // when there is a marker that does not: why not
  std::string records;    // when finished: the pipeline's records, as they were written
  std::optional<double> started, ended;
};

// Reads and checks the task's marker against its workspace's records.
task_done_state task_done_read(const task_paths& paths, const study_task& task);

// Whether the task finished, as task_done_read proves it.
bool task_finished(const task_paths& paths, const study_task& task);

// Which version of a file stands at a path: a file replaced (or removed and
// written anew) has another stamp. Nothing when there is none.
struct file_stamp {
  dev_t device = 0;
  ino_t inode = 0;
  long long modified_ns = 0;
  bool operator==(const file_stamp&) const = default;
};
std::optional<file_stamp> file_stamp_of(const std::string& path);
