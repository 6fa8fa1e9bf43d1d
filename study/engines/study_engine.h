// What "groundlab sweep" asks of the engine it was given, and nothing more:
// whether the engine can keep a study in a directory, and the run of the
// study's unfinished tasks with its summary. The local engine runs them on
// this machine, the Slurm engine on a cluster.
#pragma once

#include "study/engines/slurm_engine.h"
#include "study/study_file.h"

#include <memory>
#include <string>

class study_engine {
 public:
  virtual ~study_engine() = default;
  // Empty when the engine can run a study kept in dir; otherwise one line
  // saying why not (the sweep then ends with status 2).
  virtual std::string refuses(const std::string& dir) const = 0;
  // Runs the unfinished tasks of s, kept in dir, and sums the study up;
  // gives the sweep's exit status (0, 1, or 10 + the tasks that failed).
  virtual int run(const std::string& dir, const study& s) = 0;
};

// The engine of that name ("local" or "slurm"), with at most jobs tasks at
// once (0: the engine decides); null for any other name.
std::unique_ptr<study_engine> study_engine_named(const std::string& name, int jobs, const slurm_options& slurm);
