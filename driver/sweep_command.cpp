/*
 * Runs the sweep command line: it summarizes a study, runs one task of it, or starts the whole
 * study on the local or the Slurm engine. A whole study goes through a fixed order: check the
 * options, read the study file, make and lock the directory, prepare it, then hand it to the
 * engine. Both engines give back the number of failed tasks, or a negative number when the sweep
 * could not run, and that becomes the exit status.
 */
#include "driver/sweep_command.h"

#include "driver/study_dir.h"
#include "driver/study_summary.h"
#include "driver/sweep_local.h"
#include "driver/sweep_slurm.h"
#include "driver/sweep_task.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <sched.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

// The text is a printf format, so a literal percent sign has to be doubled, as in %%N.
void sweep_help() {
  std::printf(
      "usage: groundlab sweep FILE [--dir DIR] [--engine local|slurm] [--jobs N]\n"
      "                       [--slurm-partition P] [--slurm-time T] [--slurm-arg ARG]... [--no-wait]\n"
      "       groundlab sweep --summarize DIR\n"
      "       groundlab sweep --task I DIR\n"
      "\n"
      "Runs a study: every (variant, seed) of the study file FILE is a task that runs\n"
      "groundlab --seed S [--learner DIR/VARIANT/learner.json] run --pipeline OPTIONS\n"
      "in its own workspace DIR/VARIANT/seed-S/. At the end it writes DIR/summary.json,\n"
      "DIR/summary.md and DIR/pictures/ from the tasks' results.jsonl.\n"
      "\n"
      "  --dir DIR            the study's directory (default: studies/NAME)\n"
      "  --engine local       run the tasks on this machine (the default)\n"
      "  --engine slurm       submit one Slurm job array for the tasks and one summary\n"
      "                       job after it; DIR must be on a filesystem that the\n"
      "                       cluster's nodes share with this machine\n"
      "  --jobs N             at most N tasks at once (local default: the number of\n"
      "                       cores; with slurm the array's %%N limit)\n"
      "  --slurm-partition P  the partition of both jobs\n"
      "  --slurm-time T       the time limit of each array task (sbatch --time)\n"
      "  --slurm-arg ARG      passed to sbatch as it is (repeatable)\n"
      "  --no-wait            with slurm: return after submitting\n"
      "  --summarize DIR      write the summary of the finished tasks in DIR\n"
      "  --task I DIR         run task I of the study in DIR (what each job runs)\n"
      "\n"
      "Running the same command again skips finished tasks and restarts the others\n"
      "from a clean workspace. A study file (JSON):\n"
      "  {\"name\": \"learner-variants\", \"seeds\": [7, 11, 23],\n"
      "   \"pipeline\": {\"cacla_runs\": 20, \"scene\": \"csbrgb\", \"query\": \"cyl\"},\n"
      "   \"variants\": {\"written\": {}, \"td\": {\"actor_update\": \"td-error\"}}}\n"
      "Exit status: 0 all finished, 1 could not run, 2 bad input, 10 + n when n tasks\n"
      "failed.\n");
}

// The affinity mask counts only the cores this process may use, which can be fewer than the
// machine has. The fallback counts those online, and sysconf's -1 on failure becomes 1.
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
  // On success fd is left open on purpose, since closing it would release the lock. LOCK_NB makes
  // a second sweep fail at once instead of queueing, and O_CLOEXEC keeps programs started from
  // here from holding the lock on.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  std::fprintf(stderr, "groundlab: another sweep is running the study in \"%s\"\n", dir.c_str());
  close(fd);
  return false;
}

// The cap keeps the status within the 8 bits that a parent process sees: 3 failures give 13, 250
// give 210. Callers deal with negative counts before this.
int failed_status(int failed) { return failed == 0 ? 0 : 10 + std::min(failed, 200); }

// Takes plain digits only, with no sign or spaces. Nine digits at most always fit an int, so stoi
// cannot overflow. A number outside lo to hi is still stored in value, so callers must heed the
// result.
bool whole_number(const std::string& text, int lo, int hi, int& value) {
  if (!std::regex_match(text, std::regex("[0-9]{1,9}"))) return false;
  value = std::stoi(text);
  return value >= lo && value <= hi;
}
}  // namespace

int sweep_command(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::fprintf(stderr, "groundlab: sweep needs a study file (see sweep --help)\n");
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    sweep_help();
    return 0;
  }
  // --summarize and --task count only as the first word; further on they are refused as unknown
  // options. Both return before lock_study_dir is reached, so neither takes the study's lock here.
  if (args[0] == "--summarize") {
    if (args.size() != 2) {
      std::fprintf(stderr, "groundlab: sweep --summarize needs one study directory\n");
      return 2;
    }
    const int status = study_summarize(args[1]);
    if (status == 0) std::printf("sweep: summary in %s/summary.md\n", args[1].c_str());
    return status;
  }
  if (args[0] == "--task") {
    int index = 0;
    if (args.size() != 3 || !whole_number(args[1], 0, 1000000000, index)) {
      std::fprintf(stderr, "groundlab: sweep --task needs a task number and a study directory\n");
      return 2;
    }
    return sweep_task_run(args[2], index);
  }

  std::string file, dir, engine = "local";
  // 0 stands for "not given", as --jobs accepts nothing below 1: the local engine then uses
  // cores(), while Slurm gets the 0 as its throttle.
  int jobs = 0;
  slurm_options slurm;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool valued = a == "--dir" || a == "--engine" || a == "--jobs" || a == "--slurm-partition" ||
                        a == "--slurm-time" || a == "--slurm-arg";
    // This check is what lets the branches below read args[++i] without testing the range. The
    // value is taken whatever it looks like, so "--slurm-arg --exclusive" passes "--exclusive" on
    // instead of treating it as an option.
    if (valued && i + 1 >= args.size()) {
      std::fprintf(stderr, "groundlab: sweep %s needs a value\n", a.c_str());
      return 2;
    }
    if (a == "--dir") {
      dir = args[++i];
      if (dir.empty()) {
        std::fprintf(stderr, "groundlab: sweep --dir needs a directory\n");
        return 2;
      }
    } else if (a == "--engine") {
      engine = args[++i];
      if (engine != "local" && engine != "slurm") {
        std::fprintf(stderr, "groundlab: sweep --engine must be \"local\" or \"slurm\", not \"%s\"\n", engine.c_str());
        return 2;
      }
    } else if (a == "--jobs") {
      if (!whole_number(args[++i], 1, 100000, jobs)) {
        std::fprintf(stderr, "groundlab: sweep --jobs needs a whole number from 1 to 100000, not \"%s\"\n",
                     args[i].c_str());
        return 2;
      }
    } else if (a == "--slurm-partition") {
      slurm.partition = args[++i];
    } else if (a == "--slurm-time") {
      slurm.time = args[++i];
    } else if (a == "--slurm-arg") {
      slurm.args.push_back(args[++i]);
    } else if (a == "--no-wait") {
      slurm.wait = false;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "groundlab: sweep has no option \"%s\" (see sweep --help)\n", a.c_str());
      return 2;
    } else if (file.empty()) {
      file = a;
    } else {
      std::fprintf(stderr, "groundlab: sweep takes one study file, not also \"%s\"\n", a.c_str());
      return 2;
    }
  }
  if (file.empty()) {
    std::fprintf(stderr, "groundlab: sweep needs a study file (see sweep --help)\n");
    return 2;
  }
  // Refused rather than ignored, so that nobody believes a local run was submitted with these
  // settings. --jobs is not in the list because both engines use it.
  if (engine == "local" && (!slurm.partition.empty() || !slurm.time.empty() || !slurm.args.empty() || !slurm.wait)) {
    std::fprintf(stderr, "groundlab: the --slurm-* options and --no-wait need --engine slurm\n");
    return 2;
  }
  study s;
  std::string error;
  if (!study_read(file, s, error)) {
    std::fprintf(stderr, "groundlab: %s\n", error.c_str());
    return 2;
  }
  if (dir.empty()) dir = (fs::path("studies") / s.name).string();
  std::error_code ec;
  // A failure here is not reported at once: lock_study_dir then cannot open the directory and says
  // why.
  fs::create_directories(dir, ec);
  if (!lock_study_dir(dir)) return 1;
  // Comes after the lock, so that two sweeps cannot prepare the same directory at once. A nonzero
  // result is itself the exit status.
  if (const int refused = study_dir_prepare(dir, s, error)) {
    std::fprintf(stderr, "groundlab: %s\n", error.c_str());
    return refused;
  }
  const int tasks = static_cast<int>(s.variants.size() * s.seeds.size());
  int failed;
  if (engine == "local") {
    if (jobs == 0) jobs = cores();
    std::printf("sweep: study \"%s\" in %s: %zu variants x %zu seeds = %d tasks, %d at once\n", s.name.c_str(),
                dir.c_str(), s.variants.size(), s.seeds.size(), tasks, jobs);
    // Redirected output is buffered, so without the flush this line could appear only after the
    // tasks have run.
    std::fflush(stdout);
    failed = sweep_local(dir, s, jobs);
    if (failed < 0) return 1;
    // The summary is made even when some tasks failed. If it fails too, the task failures decide
    // the status: 2 failed tasks give 12 either way, and only with none failed does the summary
    // turn the result into 1.
    const int summary = study_summarize(dir);
    std::printf("sweep: %d of %d tasks finished, %d failed; summary in %s/summary.md\n", tasks - failed, tasks,
                failed, dir.c_str());
    if (summary != 0 && failed == 0) return 1;
  } else {
    slurm.throttle = jobs;
    std::printf("sweep: study \"%s\" in %s: %zu variants x %zu seeds = %d tasks on Slurm\n", s.name.c_str(),
                dir.c_str(), s.variants.size(), s.seeds.size(), tasks);
    std::fflush(stdout);
    failed = sweep_slurm(dir, s, slurm);
    if (failed < 0) return 1;
    // After submitting without waiting there are no results to count yet, so 0 says only that the
    // submission worked.
    if (!slurm.wait) return 0;
    std::printf("sweep: %d of %d tasks finished, %d failed; summary in %s/summary.md\n", tasks - failed, tasks,
                failed, dir.c_str());
  }
  return failed_status(failed);
}
