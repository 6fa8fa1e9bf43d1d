// What a study asks of an engine, whichever runs its tasks: submit the
// unfinished tasks, look at them until they have ended (or return at once),
// and record how a task ended that could not record it itself. The local
// engine and the Slurm engine run the same task command and write the same
// failure record.
#pragma once

#include "study/study_file.h"
#include "study/sweep_progress.h"

#include <string>
#include <vector>

class sweep_engine {
 public:
  virtual ~sweep_engine() = default;
  // Starts or submits the tasks numbered `unfinished`; false after one line
  // saying why when none could be.
  virtual bool submit(const std::vector<int>& unfinished) = 0;
  // One look at the tasks: updates the counts; true when none is left to wait for.
  virtual bool look(sweep_counts& counts) = 0;
  // Seconds between looks.
  virtual double look_interval() const = 0;
  // Why the engine stopped waiting before its tasks ended (its scheduler
  // cannot be asked); empty when it did not.
  virtual std::string gave_up() const { return ""; }
  // After the end: a failure record for every task of this run that ended
  // unfinished without one.
  virtual void record_unrecorded() = 0;
};

// Shows the progress line at every look until the engine has nothing left
// to wait for.
void sweep_engine_follow(sweep_engine& engine, sweep_counts& counts);

// The command that runs task `index` of the study in `dir` (an absolute
// path): "groundlab sweep --task INDEX DIR".
std::vector<std::string> sweep_task_command(const std::string& index, const std::string& dir);

// The record of a task that ended without one: `how` it ended, unless the
// task wrote its own (a record an earlier run left, `stale`, is replaced).
void sweep_task_record_unrecorded(const std::string& dir, const study_task& task, const std::string& how,
                                  bool stale = false);
