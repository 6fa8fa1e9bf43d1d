#include "study/sweep_command.h"

#include "study/engines/local_engine.h"
#include "study/engines/slurm_engine.h"
#include "study/engines/slurm_jobs.h"
#include "study/study_dir.h"
#include "study/study_summary.h"
#include "study/sweep_task.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

int cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
}

// One sweep per study directory at a time, held until the process ends.
bool lock_study_dir(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "groundlab: cannot open the study's directory \"%s\": %s\n", dir.c_str(),
                 std::strerror(errno));
    return false;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  std::fprintf(stderr, "groundlab: another sweep is running the study in \"%s\"\n", dir.c_str());
  close(fd);
  return false;
}

int failed_status(int failed) { return failed == 0 ? 0 : 10 + std::min(failed, 200); }

int summarize(const std::string& dir) {
  const int status = study_summarize(dir);
  if (status == 0) std::printf("sweep: summary in %s/summary.md\n", dir.c_str());
  return status;
}

// "summary in" only when the summary was written.
void print_end(int tasks, int failed, const std::string& dir, bool summarized) {
  std::printf("sweep: %d of %d tasks finished, %d failed; ", tasks - failed, tasks, failed);
  if (summarized)
    std::printf("summary in %s/summary.md\n", dir.c_str());
  else
    std::printf("no summary was written\n");
}

int run_local(const std::string& dir, const study& s, int jobs) {
  const int tasks = static_cast<int>(s.variants.size() * s.seeds.size());
  if (jobs == 0) jobs = cores();
  std::printf("sweep: study \"%s\" in %s: %zu variants x %zu seeds = %d tasks, %d at once\n", s.name.c_str(),
              dir.c_str(), s.variants.size(), s.seeds.size(), tasks, jobs);
  std::fflush(stdout);
  const int failed = sweep_local(dir, s, jobs);
  if (failed < 0) return 1;
  const int summary = study_summarize(dir);
  print_end(tasks, failed, dir, summary == 0);
  if (summary != 0 && failed == 0) return 1;
  return failed_status(failed);
}

int run_slurm(const std::string& dir, const study& s, slurm_options slurm, int jobs) {
  const int tasks = static_cast<int>(s.variants.size() * s.seeds.size());
  slurm.throttle = jobs;
  std::printf("sweep: study \"%s\" in %s: %zu variants x %zu seeds = %d tasks on Slurm\n", s.name.c_str(),
              dir.c_str(), s.variants.size(), s.seeds.size(), tasks);
  std::fflush(stdout);
  bool summarized = false;
  const int failed = sweep_slurm(dir, s, slurm, summarized);
  if (failed < 0) return 1;
  if (!slurm.wait) return 0;
  // The summary job has run on the cluster by now.
  print_end(tasks, failed, dir, summarized);
  if (!summarized && failed == 0) return 1;
  return failed_status(failed);
}

int run_study(const sweep_request& r) {
  study s;
  std::string error;
  if (!study_read(r.file, s, error)) {
    std::fprintf(stderr, "groundlab: %s\n", error.c_str());
    return 2;
  }
  const std::string dir = r.dir.empty() ? (fs::path("studies") / s.name).string() : r.dir;
  // sbatch reads "%" in the jobs' output paths as a pattern ("%j", "%a").
  if (r.engine == "slurm" && dir.find('%') != std::string::npos) {
    std::fprintf(stderr, "groundlab: the Slurm engine cannot take a study directory whose path holds \"%%\" (\"%s\"); "
                 "choose another --dir\n", dir.c_str());
    return 2;
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "groundlab: cannot make the study's directory \"%s\": %s\n", dir.c_str(),
                 ec.message().c_str());
    return 1;
  }
  if (!lock_study_dir(dir)) return 1;
  // No task runs twice at once: an earlier Slurm array may still run them.
  if (!slurm_jobs_none_left(dir, r.wait_for_jobs)) return 1;
  if (const int refused = study_dir_prepare(dir, s, error)) {
    std::fprintf(stderr, "groundlab: %s\n", error.c_str());
    return refused;
  }
  return r.engine == "local" ? run_local(dir, s, r.jobs) : run_slurm(dir, s, r.slurm, r.jobs);
}
}  // namespace

int sweep_command(const sweep_request& r) {
  switch (r.what) {
    case sweep_request::action::summarize:
      return summarize(r.summarize);
    case sweep_request::action::task:
      return sweep_task_run(r.dir, r.task);
    case sweep_request::action::study:
      break;
  }
  return run_study(r);
}
