// Stand-ins for Slurm's commands (sbatch, squeue, sacct, scontrol, scancel)
// in a scratch directory put first on the PATH of the program a test runs:
// each records its arguments, one a line, and answers what the test set for
// that call, so that a test sees exactly what the Slurm engine submits and
// how it reads the states it is given, in milliseconds and without a cluster.
#pragma once

#include "tests/test_support.h"

#include <string>
#include <vector>

class slurm_stub {
 public:
  slurm_stub();

  // What command `name` prints and ends with: at its call number `call`
  // (from 1), or at every call without an answer of its own when call is 0.
  void answer(const std::string& name, const std::string& out, const std::string& err = "", int status = 0,
              int call = 0);
  // A shell command that the stub runs before it answers call number `call`
  // of `name`: what happens on the cluster meanwhile (a task ends, say).
  void on_call(const std::string& name, int call, const std::string& command);
  // The arguments of every call of `name` so far, in order.
  std::vector<std::vector<std::string>> calls(const std::string& name) const;

  // Runs the groundlab program with the arguments (shell-quoted by the
  // caller) and the stubs first on its PATH.
  run_result groundlab(const std::string& args) const;

  const scratch_dir& dir() const { return dir_; }

 private:
  scratch_dir dir_;
};
