// Where a study keeps its things. In its directory DIR:
//   study.json                     the study file, copied at the first run
//   <variant>/learner.json         the variant's settings overrides (none for {})
//   <variant>/seed-<S>/            the task's workspace: exactly a pipeline run's files
//   <variant>/seed-<S>.log         the task's console output
//   <variant>/seed-<S>.done        written last, after the pipeline succeeded; vouches
//                                  for its records (task_record.h)
//   <variant>/seed-<S>.failed      why it failed and the last lines of its log
//   summary.json, summary.md, pictures/   one set, through summary.journal
//   slurm/                         the Slurm jobs' output
#pragma once

#include "study/study_file.h"

#include <string>

struct task_paths {
  std::string workspace, log, done, failed, learner;  // learner: empty for {}
};

task_paths study_task_paths(const std::string& dir, const study_task& task);

std::string study_copy_path(const std::string& dir);

// Makes DIR, keeps the study file there and writes the variants' settings
// files (removing the temporaries of those files that a killed run left;
// the caller holds the study's lock). Gives 0, or with error set to one
// line: 2 when DIR holds another study file, 1 when a file cannot be
// written there (a read-only disk too, where nothing had to be written).
int study_dir_prepare(const std::string& dir, const study& s, std::string& error);

// Reads the study kept in DIR.
bool study_dir_read(const std::string& dir, study& s, std::string& error);

// Replaces path with text as one atomic file; false with error set to one
// line naming the file and the system's reason.
bool study_write_file(const std::string& path, const std::string& text, std::string& error);
