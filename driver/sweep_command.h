// "groundlab sweep": runs a study (seeds x variants of the learner's
// settings) on this machine or on a Slurm cluster, resumes it, summarises it.
#pragma once

#include <string>
#include <vector>

// args: the words after "sweep". Exit statuses: 0 every task finished and
// the summary is written; 1 the study could not be run or summarised
// (sbatch missing or refusing, another sweep in DIR, a file not written);
// 2 a bad option or study file (nothing started); 10 + n when n tasks
// failed (n counted up to 200).
int sweep_command(const std::vector<std::string>& args);
