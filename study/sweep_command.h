// "groundlab sweep": runs a study (seeds x variants of the learner's
// settings) on this machine or on a Slurm cluster, resumes it, summarises it.
#pragma once

#include "study/engines/slurm_engine.h"

#include <string>
#include <vector>

// The words after "sweep", as the command line gave them (checked there).
struct sweep_request {
  enum class action { study, summarize, task };
  action what = action::study;
  bool help = false;
  std::string file;              // the study file
  std::string dir;               // --dir; the directory of --task
  std::string summarize;         // the directory of --summarize
  std::string engine = "local";  // or "slurm"
  int jobs = 0;                  // 0: the engine decides
  int task = 0;                  // --task I
  bool wait_for_jobs = false;    // wait for the study's Slurm jobs of an earlier run instead of refusing
  slurm_options slurm;
};

// Runs the request. Exit statuses: 0 every task finished and
// the summary is written; 1 the study could not be run or summarised
// (sbatch missing or refusing, another sweep in DIR, a file not written);
// 2 a bad option or study file (nothing started); 10 + n when n tasks
// failed (n counted up to 200).
int sweep_command(const sweep_request& request);
