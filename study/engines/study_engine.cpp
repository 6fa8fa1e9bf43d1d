/*
 * Runs a study's tasks through one of two engines and turns the outcome into a line on stdout and
 * an exit status. Both runs announce the study, flush so that the line shows before the long work,
 * and call a sweep function whose negative result means status 1 with no closing line. The local
 * engine then summarizes the study itself, while the Slurm engine learns from its sweep whether a
 * summary was made.
 */
#include "study/engines/study_engine.h"

#include "study/engines/local_engine.h"
#include "study/study_summary.h"

#include <algorithm>
#include <cstdio>
#include <sched.h>
#include <unistd.h>

namespace {

int cores() {
  cpu_set_t set;
  // The affinity mask counts the CPUs this process may use, which can be fewer than the machine
  // has.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  // If sysconf fails with -1, max raises it to 1.
  return std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
}

// Three failures give 13, and 200 or more give 210: the offset keeps clear of statuses 1 and 2,
// and the cap keeps the value within the 8 bits of an exit status.
int failed_status(int failed) { return failed == 0 ? 0 : 10 + std::min(failed, 200); }

int task_count(const study& s) { return static_cast<int>(s.variants.size() * s.seeds.size()); }

// "summary in" only when the summary was written.
void print_end(int tasks, int failed, const std::string& dir, bool summarized) {
  std::printf("sweep: %d of %d tasks finished, %d failed; ", tasks - failed, tasks, failed);
  if (summarized)
    std::printf("summary in %s/summary.md\n", dir.c_str());
  else
    std::printf("no summary was written\n");
}

class local_study_engine : public study_engine {
 public:
  explicit local_study_engine(int jobs) : jobs_(jobs) {}
  std::string refuses(const std::string&) const override { return {}; }
  int run(const std::string& dir, const study& s) override {
    const int tasks = task_count(s);
    const int jobs = jobs_ == 0 ? cores() : jobs_;
    std::printf("sweep: study \"%s\" in %s: %zu variants x %zu seeds = %d tasks, %d at once\n", s.name.c_str(),
                dir.c_str(), s.variants.size(), s.seeds.size(), tasks, jobs);
    std::fflush(stdout);
    const int failed = sweep_local(dir, s, jobs);
    if (failed < 0) return 1;
    const int summary = study_summarize(dir);
    print_end(tasks, failed, dir, summary == 0);
    // A missing summary decides the status when no task failed; otherwise the failure count takes
    // precedence.
    if (summary != 0 && failed == 0) return 1;
    return failed_status(failed);
  }

 private:
  int jobs_;
};

class slurm_study_engine : public study_engine {
 public:
  // jobs replaces whatever throttle the given options carried.
  slurm_study_engine(int jobs, const slurm_options& options) : options_(options) { options_.throttle = jobs; }
  std::string refuses(const std::string& dir) const override {
    // sbatch reads "%" in the jobs' output paths as a pattern ("%j", "%a").
    if (dir.find('%') == std::string::npos) return {};
    return "the Slurm engine cannot take a study directory whose path holds \"%\" (\"" + dir +
           "\"); choose another --dir";
  }
  int run(const std::string& dir, const study& s) override {
    const int tasks = task_count(s);
    std::printf("sweep: study \"%s\" in %s: %zu variants x %zu seeds = %d tasks on Slurm\n", s.name.c_str(),
                dir.c_str(), s.variants.size(), s.seeds.size(), tasks);
    std::fflush(stdout);
    bool summarized = false;
    const int failed = sweep_slurm(dir, s, options_, summarized);
    if (failed < 0) return 1;
    // Without waiting, tasks may still be queued, so no counts are printed.
    if (!options_.wait) return 0;
    // The summary job has run on the cluster by now.
    print_end(tasks, failed, dir, summarized);
    if (!summarized && failed == 0) return 1;
    return failed_status(failed);
  }

 private:
  slurm_options options_;
};

}  // namespace

std::unique_ptr<study_engine> study_engine_named(const std::string& name, int jobs, const slurm_options& slurm) {
  if (name == "local") return std::make_unique<local_study_engine>(jobs);
  if (name == "slurm") return std::make_unique<slurm_study_engine>(jobs, slurm);
  return nullptr;
}
