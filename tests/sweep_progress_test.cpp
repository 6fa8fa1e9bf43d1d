// The progress line of a running study: its estimate of the time left, and
// on Slurm the failures it counts.
#include "study/study_dir.h"
#include "study/study_file.h"
#include "study/sweep_progress.h"
#include "study/task_record.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sys/stat.h>

namespace {
namespace fs = std::filesystem;

// The time left from the durations of the tasks finished in this run, the
// tasks left and the job slots; it does not grow with the time elapsed.
TEST(SweepProgress, TheTimeLeftComesFromFinishedTasksTheTasksLeftAndTheSlots) {
  struct estimate_case {
    const char* what;
    int total, done, running, failed, slots;
    std::vector<double> finished, running_for;
    std::optional<double> left;
  };
  const estimate_case cases[] = {
      {"nothing finished yet", 4, 0, 2, 0, 2, {}, {30, 30}, std::nullopt},
      {"the last task 6 s before its end", 2, 1, 1, 0, 2, {216}, {210}, 6},
      {"one slot, two waiting", 4, 1, 1, 0, 1, {100}, {40}, 2 * 100 + 60},
      {"two slots share the work", 6, 2, 2, 0, 2, {100, 200}, {50, 170}, (2 * 150 + 100 + 0) / 2.0},
      {"a running task past the mean", 3, 1, 1, 0, 2, {100}, {130}, 100 / 2.0},
      {"failed tasks are not left", 5, 1, 0, 3, 2, {80}, {}, 80},
      {"running of unknown age, no slot limit", 5, 1, 2, 1, 0, {60}, {}, (60 + 60 + 60) / 3.0},
      {"nothing left", 3, 2, 0, 1, 2, {50, 70}, {}, 0},
  };
  for (const estimate_case& c : cases) {
    SCOPED_TRACE(c.what);
    sweep_counts counts;
    counts.total = c.total;
    counts.done = c.done;
    counts.running = c.running;
    counts.failed = c.failed;
    counts.slots = c.slots;
    counts.finished_seconds = c.finished;
    counts.running_seconds = c.running_for;
    const std::optional<double> left = sweep_time_left(counts);
    ASSERT_EQ(left.has_value(), c.left.has_value());
    if (left) {
      EXPECT_NEAR(*left, *c.left, 1e-9);
    }
  }
  sweep_counts last;
  last.total = 2;
  last.done = 1;
  last.running = 1;
  last.slots = 2;
  last.done_now = 1;
  last.finished_seconds = {216};
  last.running_seconds = {210};
  EXPECT_EQ(sweep_progress_line(last, 216), "1/2 done, 1 running, 0 failed; 3m36s elapsed, about 6s left");
}

// A rerun on Slurm of tasks that failed before: right after submitting (the
// stub cluster shows the jobs pending, then gone), the earlier failure
// records are not counted as failures of this run.
TEST(SweepProgress, SlurmCountsOnlyTheFailuresOfThisRun) {
  scratch_dir d;
  const std::string bin = d.file("bin");
  fs::create_directories(bin);
  const auto script = [&](const std::string& name, const std::string& body) {
    write_text(bin + "/" + name, "#!/bin/sh\n" + body);
    fs::permissions(bin + "/" + name, fs::perms::owner_all);
  };
  // sbatch: job 101 (the array), then 102 (the summary job).
  script("sbatch", "n=$(cat '" + bin + "/sbatch.n' 2>/dev/null || echo 100); n=$((n + 1)); echo $n > '" + bin +
                       "/sbatch.n'; echo $n\n");
  // squeue: the jobs pending at the first two looks, then gone.
  script("squeue", "n=$(cat '" + bin + "/squeue.n' 2>/dev/null || echo 0); n=$((n + 1)); echo $n > '" + bin +
                       "/squeue.n'; if [ $n -le 2 ]; then echo '101_[0-1] PENDING'; echo '102 PENDING'; fi\n");
  // No accounting: the tasks' ends are unknown.
  script("sacct", "exit 1\n");
  script("scontrol", "exit 1\n");
  write_text(d.file("study.json"), R"({"name": "again", "seeds": [1, 2], "variants": {"a": {}}})");
  study s;
  std::string error;
  ASSERT_TRUE(study_read(d.file("study.json"), s, error)) << error;
  const std::string out = d.file("out");
  ASSERT_EQ(study_dir_prepare(out, s, error), 0) << error;
  for (const study_task& t : study_tasks(s))
    ASSERT_TRUE(task_failure_write(study_task_paths(out, t), t, {"an earlier run's failure", {}, {}, {}}));
  const run_result r = run_program("/usr/bin/env", "PATH='" + bin + "':/usr/bin:/bin '" + GROUNDLAB_BINARY +
                                                       "' sweep '" + d.file("study.json") + "' --dir '" + out +
                                                       "' --engine slurm",
                                   "");
  EXPECT_NE(r.output.find("submitted job array 101 (2 tasks) and summary job 102"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("sweep: 0/2 done, 0 running, 0 failed; "), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("running, 2 failed"), std::string::npos) << r.output;
  // The tasks of this run ended without a record of their own: recorded now.
  for (const study_task& t : study_tasks(s))
    EXPECT_NE(read_text(study_task_paths(out, t).failed).find("ended without a record"), std::string::npos);
  EXPECT_EQ(r.status, 12) << r.output;
}
}  // namespace
