// The Slurm engine of a study: one job array for its unfinished tasks (each
// array task runs "groundlab sweep --task I DIR" on a node) and one summary
// job that runs after the array has ended, however its tasks ended. The
// study's directory must be on a filesystem that the nodes share.
#pragma once

#include "study/study_file.h"

#include <string>
#include <vector>

struct slurm_options {
  std::string partition;          // --partition, when given
  std::string time;               // --time of each array task, when given
  std::vector<std::string> args;  // passed to both sbatch calls as they are
  int throttle = 0;               // at most this many tasks at once (0: Slurm decides)
  bool wait = true;               // follow the jobs until the summary job has ended
};

// Submits; with wait, shows the progress from squeue and the tasks' records
// until the summary job has ended and gives the number of tasks that did not
// finish. Gives -1 after one line saying why when sbatch is missing or
// refuses; 0 right after submission without wait. summarized: whether a
// summary was written in this run.
int sweep_slurm(const std::string& dir, const study& s, const slurm_options& options, bool& summarized);

// "0-3,5,7-9" for the numbers given in increasing order.
std::string slurm_array_ranges(const std::vector<int>& numbers);
