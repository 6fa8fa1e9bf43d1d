// The Slurm engine against stand-ins for Slurm's commands: what it submits
// (the array of the unfinished tasks with its %N limit, the summary job after
// it, the options passed through), how it reads the states it is given and
// what it records for a task that ended without a record. A real one-node
// cluster runs whole studies in sweep_engines_test.cpp.
#include "tests/support/shell_quoted.h"
#include "tests/support/slurm_stub.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>

namespace {
namespace fs = std::filesystem;
using json = nlohmann::json;

// Three tasks, seeds 1, 2, 3 of variant "a"; the one of seed 2 finished in
// an earlier run, so tasks 0 and 2 are left.
struct stubbed_study {
  slurm_stub slurm;
  std::string file = slurm.dir().file("study.json");
  std::string out = slurm.dir().file("out dir");

  stubbed_study() {
    write_text(file, R"({"name": "stubbed", "seeds": [1, 2, 3], "variants": {"a": {}}})");
    write_text(task(2, "/results.jsonl"), "{}\n");
    write_text(task(2, ".done"), marker(2));
  }
  // A finished task's marker of the plain kind (naming the task and its
  // times): the engine's business here is only whether the task is done.
  static std::string marker(int seed) {
    return json({{"ended", 1}, {"seed", seed}, {"started", 0}, {"task", seed - 1}, {"variant", "a"}}).dump() + "\n";
  }
  // A shell command that finishes the task of a seed, as its pipeline would.
  std::string finish(int seed) const {
    return "mkdir -p " + shell_quoted(task(seed, "")) + " && printf '{}\\n' > " + shell_quoted(task(seed, "/results.jsonl")) +
           " && printf '%s' " + shell_quoted(marker(seed)) + " > " + shell_quoted(task(seed, ".done"));
  }
  run_result sweep(const std::string& more) const {
    return slurm.groundlab("sweep " + shell_quoted(file) + " --dir " + shell_quoted(out) + " --engine slurm " + more);
  }
  std::string task(int seed, const char* ending) const { return out + "/a/seed-" + std::to_string(seed) + ending; }
};

bool has(const std::vector<std::string>& args, const std::string& arg) {
  return std::find(args.begin(), args.end(), arg) != args.end();
}

bool has_prefix(const std::vector<std::string>& args, const std::string& prefix) {
  return std::any_of(args.begin(), args.end(), [&](const std::string& a) { return a.rfind(prefix, 0) == 0; });
}

// The words sh makes of an sbatch --wrap command, with the array task's index set.
std::vector<std::string> wrapped_words(const std::string& wrap, const std::string& task_id) {
  const std::string prefix = "--wrap=exec ";
  EXPECT_EQ(wrap.rfind(prefix, 0), 0u) << wrap;
  if (wrap.rfind(prefix, 0) != 0) return {};
  const std::string script = "SLURM_ARRAY_TASK_ID=" + task_id + "; printf '%s\\n' " + wrap.substr(prefix.size());
  const run_result r = run_program("/bin/sh", "-c " + shell_quoted(script), "");
  std::vector<std::string> words;
  std::size_t from = 0;
  for (std::size_t to; (to = r.output.find('\n', from)) != std::string::npos; from = to + 1)
    words.push_back(r.output.substr(from, to - from));
  return words;
}

// Without waiting: one array of the unfinished tasks, at most --jobs at
// once, and a summary job that starts after the array however its tasks
// end; both get the partition and every --slurm-arg as given, the array
// alone the time limit. Nothing is asked of squeue, and the jobs are kept
// for the next run.
TEST(SlurmEngine, SubmitsTheUnfinishedTasksAsAThrottledArrayAndASummaryJobAfterIt) {
  const struct {
    const char* jobs;
    const char* array;
  } cases[] = {{"", "--array=0,2"}, {"--jobs 2", "--array=0,2%2"}, {"--jobs 1", "--array=0,2%1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.jobs);
    stubbed_study s;
    s.slurm.answer("sbatch", "1001\n", "", 0, 1);
    s.slurm.answer("sbatch", "1002;groundlabtest\n", "", 0, 2);
    const run_result r = s.sweep(std::string(c.jobs) +
                                 " --slurm-partition gpu --slurm-time 10 --slurm-arg=--account=lab"
                                 " --slurm-arg '--comment=two words' --no-wait");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("submitted job array 1001 (2 tasks) and summary job 1002"), std::string::npos)
        << r.output;
    const auto sbatch = s.slurm.calls("sbatch");
    ASSERT_EQ(sbatch.size(), 2u) << r.output;
    const std::vector<std::string>& array = sbatch[0];
    const std::vector<std::string>& summary = sbatch[1];
    for (const std::string& arg : {std::string("--parsable"), "--chdir=" + s.out, std::string("--partition=gpu"),
                                   std::string("--account=lab"), std::string("--comment=two words")}) {
      EXPECT_TRUE(has(array, arg)) << arg << "\n" << testing::PrintToString(array);
      EXPECT_TRUE(has(summary, arg)) << arg << "\n" << testing::PrintToString(summary);
    }
    EXPECT_TRUE(has(array, c.array)) << testing::PrintToString(array);
    EXPECT_TRUE(has(array, "--time=10")) << testing::PrintToString(array);
    EXPECT_TRUE(has(array, "--job-name=stubbed")) << testing::PrintToString(array);
    EXPECT_TRUE(has(array, "--output=" + s.out + "/slurm/task-%A_%a.out")) << testing::PrintToString(array);
    EXPECT_TRUE(has(summary, "--dependency=afterany:1001")) << testing::PrintToString(summary);
    EXPECT_TRUE(has(summary, "--job-name=stubbed-summary")) << testing::PrintToString(summary);
    EXPECT_FALSE(has_prefix(summary, "--array=")) << testing::PrintToString(summary);
    EXPECT_FALSE(has_prefix(summary, "--time=")) << testing::PrintToString(summary);
    EXPECT_FALSE(has_prefix(array, "--dependency=")) << testing::PrintToString(array);
    // The commands run on the node: the task of the array's index, then the
    // summary, each of the study's directory (whose path holds a space).
    const std::string program = fs::canonical(GROUNDLAB_BINARY).string();
    EXPECT_EQ(wrapped_words(array.back(), "2"), (std::vector<std::string>{program, "sweep", "--task", "2", s.out}));
    EXPECT_EQ(wrapped_words(summary.back(), ""), (std::vector<std::string>{program, "sweep", "--summarize", s.out}));
    EXPECT_TRUE(s.slurm.calls("squeue").empty());
    EXPECT_EQ(read_text(s.out + "/slurm/jobs"), "1001\n1002\n");
    EXPECT_FALSE(fs::exists(s.task(1, ""))) << "no task runs here";
  }
}

// Waiting: once squeue no longer shows the summary job, every task of the
// array that left no record gets a failure record saying how Slurm ended it
// (from sacct, else from scontrol, else "unknown"); a task's own record is
// kept, a task that finished counts, and the exit status counts the others.
TEST(SlurmEngine, ATaskThatEndedWithoutARecordIsRecordedWithItsSlurmState) {
  const struct {
    const char* source;
    bool sacct, scontrol;
    const char* state;
  } cases[] = {
      {"sacct", true, false, "TIMEOUT"},
      {"scontrol", false, true, "CANCELLED"},
      {"neither", false, false, "unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    stubbed_study s;
    s.slurm.answer("sbatch", "1001\n", "", 0, 1);
    s.slurm.answer("sbatch", "1002\n", "", 0, 2);
    // The first look finds the summary job gone: the array has ended, its
    // task of seed 3 finished.
    s.slurm.on_call("squeue", 1, s.finish(3));
    s.slurm.answer("squeue", "77 RUNNING\n");
    if (c.sacct)
      s.slurm.answer("sacct", "1001_0|TIMEOUT\n1001_2|COMPLETED\n");
    else
      s.slurm.answer("sacct", "", "sacct: error: Slurm accounting storage is disabled\n", 1);
    if (c.scontrol)
      s.slurm.answer("scontrol",
                     "JobId=1003 ArrayJobId=1001 ArrayTaskId=0 JobState=CANCELLED Reason=None\n"
                     "JobId=1004 ArrayJobId=1001 ArrayTaskId=2 JobState=COMPLETED Reason=None\n");
    else
      s.slurm.answer("scontrol", "", "slurm_load_jobs error: Invalid job id specified\n", 1);
    const run_result r = s.sweep("--jobs 2");
    EXPECT_EQ(r.status, 11) << r.output;
    const json record = json::parse(read_text(s.task(1, ".failed")));
    const std::string why = "the array task ended without a record (Slurm state: " + std::string(c.state) + ")";
    EXPECT_EQ(record.at("why"), why);
    EXPECT_EQ(record.at("seed"), 1);
    EXPECT_NE(r.output.find("sweep: failed: a, seed 1: " + why), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("the summary job wrote no summary; see " + s.out + "/slurm/summary-1002.out"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("sweep: 2 of 3 tasks finished, 1 failed"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(s.task(2, ".failed")));
    EXPECT_EQ(s.slurm.calls("squeue"), (std::vector<std::vector<std::string>>{{"-h", "-r", "-o", "%i %T"}}));
    EXPECT_EQ(s.slurm.calls("sacct"),
              (std::vector<std::vector<std::string>>{{"-n", "-P", "-X", "-j", "1001", "-o", "JobID,State"}}));
  }

  // Task 0 wrote its own record and task 2 finished while the array ran.
  stubbed_study s;
  s.slurm.answer("sbatch", "1001\n", "", 0, 1);
  s.slurm.answer("sbatch", "1002\n", "", 0, 2);
  s.slurm.on_call("squeue", 1,
                  "printf '{\"why\": \"the pipeline ended with status 1\", \"last_lines\": [\"step 3 failed\"]}\\n' > " +
                      shell_quoted(s.task(1, ".failed")) + "; " + s.finish(3));
  s.slurm.answer("squeue", "");
  s.slurm.answer("sacct", "1001_0|FAILED\n1001_2|COMPLETED\n");
  const run_result r = s.sweep("");
  EXPECT_EQ(r.status, 11) << r.output;
  EXPECT_EQ(json::parse(read_text(s.task(1, ".failed"))).at("why"), "the pipeline ended with status 1");
  EXPECT_NE(r.output.find("sweep: failed: a, seed 1: the pipeline ended with status 1"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("    step 3 failed"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(s.task(3, ".failed")));
}

// sbatch refusing either job: one line with its own message; a refused
// summary job cancels the array already submitted. No job is recorded.
TEST(SlurmEngine, ARefusedSubmissionSaysWhyInOneLineAndLeavesNothingQueued) {
  const struct {
    const char* what;
    const char* out;
    const char* err;
    int status;
    const char* said;
  } refusals[] = {
      {"job array", "", "sbatch: error: invalid partition specified: nosuch\nsbatch: error: Batch job submission failed\n",
       1, "groundlab: sbatch refused the job array: sbatch: error: invalid partition specified: nosuch\n"},
      {"job array", "Submitted batch job 1001\n", "", 0,
       "groundlab: sbatch refused the job array: Submitted batch job 1001\n"},
      {"summary job", "", "sbatch: error: Job dependency problem\n", 1,
       "groundlab: sbatch refused the summary job: sbatch: error: Job dependency problem\n"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.said);
    stubbed_study s;
    const bool summary = std::string(c.what) == "summary job";
    if (summary) s.slurm.answer("sbatch", "1001\n", "", 0, 1);
    s.slurm.answer("sbatch", c.out, c.err, c.status, summary ? 2 : 1);
    const run_result r = s.sweep("");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
    EXPECT_EQ(s.slurm.calls("sbatch").size(), summary ? 2u : 1u);
    if (summary) {
      EXPECT_EQ(s.slurm.calls("scancel"), (std::vector<std::vector<std::string>>{{"1001"}}));
      EXPECT_NE(r.output.find("groundlab: the job array 1001 was cancelled\n"), std::string::npos) << r.output;
    } else {
      EXPECT_TRUE(s.slurm.calls("scancel").empty());
    }
    EXPECT_FALSE(fs::exists(s.out + "/slurm/jobs"));
    EXPECT_TRUE(s.slurm.calls("squeue").empty());
  }
}

// A scheduler that cannot be asked ends the wait with one line and a
// failure, instead of the same counts for ever; nothing is recorded as
// failed, since the jobs may still run.
TEST(SlurmEngine, SqueueFailingLookAfterLookEndsTheWait) {
  stubbed_study s;
  s.slurm.answer("sbatch", "1001\n", "", 0, 1);
  s.slurm.answer("sbatch", "1002\n", "", 0, 2);
  s.slurm.answer("squeue", "", "squeue: error: Unable to contact slurm controller\n", 1);
  const run_result r = s.sweep("");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("groundlab: squeue failed 10 times in a row; stopped waiting for the study's Slurm jobs "
                          "1001 and 1002, which may still run"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(s.slurm.calls("squeue").size(), 10u);
  EXPECT_FALSE(fs::exists(s.task(1, ".failed")));
}

// The jobs of an earlier run still in squeue (an array task as "ID_I" or
// folded as "ID_[2-5]"): a rerun is refused in one line naming them and
// submits nothing; squeue failing is refused too; once they have left, the
// rerun submits again.
TEST(SlurmEngine, ARerunWhileTheEarlierJobsAreInSqueueIsRefused) {
  stubbed_study s;
  s.slurm.answer("sbatch", "1001\n", "", 0, 1);
  s.slurm.answer("sbatch", "1002\n", "", 0, 2);
  ASSERT_EQ(s.sweep("--no-wait").status, 0);
  s.slurm.answer("squeue", "77 RUNNING\n1001_0 RUNNING\n1001_[2] PENDING\n1002 PENDING\n", "", 0, 1);
  s.slurm.answer("squeue", "", "squeue: error: Unable to contact slurm controller\n", 1, 2);
  s.slurm.answer("squeue", "77 RUNNING\n", "", 0, 3);
  s.slurm.answer("sbatch", "1003\n", "", 0, 3);
  s.slurm.answer("sbatch", "1004\n", "", 0, 4);

  const run_result queued = s.sweep("--no-wait");
  EXPECT_EQ(queued.status, 1) << queued.output;
  EXPECT_EQ(std::count(queued.output.begin(), queued.output.end(), '\n'), 1) << queued.output;
  EXPECT_NE(queued.output.find("still queued or running: 1001, 1002; wait for them (--wait-for-jobs) or cancel "
                               "them (scancel 1001 1002)"),
            std::string::npos)
      << queued.output;
  const run_result unknown = s.sweep("--no-wait");
  EXPECT_EQ(unknown.status, 1) << unknown.output;
  EXPECT_NE(unknown.output.find("cannot ask squeue whether the study's Slurm jobs 1001, 1002 have ended"),
            std::string::npos)
      << unknown.output;
  EXPECT_EQ(s.slurm.calls("sbatch").size(), 2u);

  const run_result again = s.sweep("--no-wait");
  EXPECT_EQ(again.status, 0) << again.output;
  ASSERT_EQ(s.slurm.calls("sbatch").size(), 4u);
  EXPECT_TRUE(has(s.slurm.calls("sbatch")[2], "--array=0,2")) << testing::PrintToString(s.slurm.calls("sbatch")[2]);
  EXPECT_EQ(read_text(s.out + "/slurm/jobs"), "1003\n1004\n");
}
}  // namespace
