// A one-node Slurm cluster of the tests' own on 127.0.0.1: munged on its own
// socket and key, slurmctld and slurmd on free ports, their state, spool and
// logs in a temporary directory, SLURM_CONF pointing at its slurm.conf for
// every command the test runs. Every daemon it started is stopped when the
// object goes, whatever the test's outcome.
#pragma once

#include "test_support.h"

#include <string>
#include <sys/types.h>
#include <vector>

class slurm_cluster {
 public:
  slurm_cluster();
  ~slurm_cluster();
  slurm_cluster(const slurm_cluster&) = delete;
  slurm_cluster& operator=(const slurm_cluster&) = delete;

  // Whether the node came up idle; failure() says why not, with the last
  // lines of every daemon's log.
  bool started() const { return started_; }
  const std::string& failure() const { return failure_; }
  std::string conf() const { return dir_.file("slurm.conf"); }

 private:
  bool start();
  bool spawn(const std::string& program, const std::vector<std::string>& args, const std::string& out);
  std::string logs() const;

  // Under /tmp whatever TMPDIR says: slurm.conf cannot hold a path with
  // spaces, which the suite's own temporary directory has.
  scratch_dir dir_{"/tmp"};
  std::vector<pid_t> daemons_;  // in the order started
  std::string previous_conf_;
  bool had_conf_ = false;
  bool started_ = false;
  std::string failure_;
};
