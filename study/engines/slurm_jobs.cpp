/*
 * Keeps the ids of a study's submitted Slurm jobs in a text file and holds a new run back while
 * squeue still shows one of them. The check reads the recorded ids, asks squeue for its whole job
 * list, reduces matching array tasks to their job ids, and then returns, refuses or polls. Nothing
 * stays in memory between calls; the record on disk links one run to the next.
 */
#include "study/engines/slurm_jobs.h"

#include "process/child_process.h"
#include "study/study_dir.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {
namespace fs = std::filesystem;

std::string jobs_path(const std::string& dir) { return (fs::path(dir) / "slurm" / "jobs").string(); }

std::set<std::string> recorded(const std::string& dir) {
  std::set<std::string> ids;
  std::ifstream in(jobs_path(dir));
  for (std::string id; in >> id;) ids.insert(id);
  return ids;
}

// The recorded jobs that squeue still shows; false when it cannot be asked.
bool left_of(const std::set<std::string>& ids, std::set<std::string>& left) {
  std::map<std::string, std::string> states;
  if (!squeue_states(ids, states)) return false;
  left.clear();
  // Array tasks collapse into their job: "481_3" and "481_7" both insert "481". An id without "_"
  // stays whole, because find then gives npos.
  for (const auto& [id, state] : states) left.insert(id.substr(0, id.find('_')));
  return true;
}

std::string listed(const std::set<std::string>& ids, const char* between) {
  std::string text;
  for (const std::string& id : ids) text += (text.empty() ? "" : between) + id;
  return text;
}
}  // namespace

bool slurm_jobs_record(const std::string& dir, const std::vector<std::string>& ids, std::string& error) {
  std::error_code ec;
  fs::create_directories(fs::path(dir) / "slurm", ec);
  std::string text;
  for (const std::string& id : ids) text += id + "\n";
  return study_write_file(jobs_path(dir), text, error);
}

bool squeue_states(const std::set<std::string>& ids, std::map<std::string, std::string>& states) {
  // All jobs, filtered here: squeue refuses a list naming a job that has left.
  const child_output r = child_output_of({"squeue", "-h", "-r", "-o", "%i %T"});
  if (!r.started || r.status != 0) return false;
  // Cleared after the query has succeeded, so a failed one leaves the caller's map as it was.
  states.clear();
  std::istringstream lines(r.out);
  for (std::string id, state; lines >> id >> state;) {
    const std::string job = id.substr(0, id.find('_'));
    if (ids.count(job)) states[id] = state;
  }
  return true;
}

bool slurm_jobs_none_left(const std::string& dir, bool wait) {
  const std::set<std::string> ids = recorded(dir);
  // An empty or missing record ends the check before squeue is asked, so a study without Slurm
  // jobs needs no squeue on the machine.
  if (ids.empty()) return true;
  std::set<std::string> left;
  if (!left_of(ids, left)) {
    std::fprintf(stderr,
                 "groundlab: cannot ask squeue whether the study's Slurm jobs %s have ended; remove %s once they "
                 "have\n",
                 listed(ids, ", ").c_str(), jobs_path(dir).c_str());
    return false;
  }
  if (!left.empty() && !wait) {
    std::fprintf(stderr,
                 "groundlab: the study in %s has Slurm jobs still queued or running: %s; wait for them "
                 "(--wait-for-jobs) or cancel them (scancel %s)\n",
                 dir.c_str(), listed(left, ", ").c_str(), listed(left, " ").c_str());
    return false;
  }
  if (!left.empty()) {
    std::printf("sweep: waiting for the study's Slurm jobs %s to end\n", listed(left, ", ").c_str());
    std::fflush(stdout);
  }
  while (!left.empty()) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // A failed query ends the wait. The call without wait asks once more: it gives true when
    // nothing is left, otherwise it prints its line and gives false, so it never comes back to
    // this loop.
    if (!left_of(ids, left)) return slurm_jobs_none_left(dir, false);
  }
  return true;
}
