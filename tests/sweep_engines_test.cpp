// The sweep's engines on real pipelines (one training run of short episodes
// each, so that these tests stay at a few minutes): a study killed mid-way and rerun, and
// a study on a one-node Slurm cluster, each against the same study run
// uninterrupted by the local engine.
#include "slurm_cluster.h"
#include "study/study_dir.h"
#include "study/study_file.h"
#include "study/task_record.h"
#include "test_support.h"
#include "tests/support/lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {
namespace fs = std::filesystem;

std::string sweep_args(const scratch_dir& d, const std::string& out, const std::string& more = "") {
  return "sweep '" + d.file("study.json") + "' --dir '" + d.file(out) + "' " + more;
}

// The summaries of two runs of a study are the same, file by file.
void expect_same_summary(const scratch_dir& d, const std::string& a, const std::string& b) {
  for (const char* name : {"summary.json", "summary.md"}) {
    ASSERT_TRUE(fs::exists(d.file(a + "/" + name))) << a << "/" << name;
    ASSERT_TRUE(fs::exists(d.file(b + "/" + name))) << b << "/" << name;
    EXPECT_EQ(read_text(d.file(a + "/" + name)), read_text(d.file(b + "/" + name))) << name;
  }
  if (!fs::exists(d.file(a + "/pictures"))) return;
  for (const auto& e : fs::directory_iterator(d.file(a + "/pictures"))) {
    if (e.path().extension() != ".dat") continue;
    EXPECT_EQ(read_text(e.path().string()), read_text(d.file(b + "/pictures/" + e.path().filename().string())));
  }
}

// Processes whose working directory lies under dir.
int processes_working_in(const std::string& dir) {
  int n = 0;
  const std::string prefix = fs::canonical(dir).string();
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::error_code ec;
    const fs::path cwd = fs::read_symlink(e.path() / "cwd", ec);
    if (!ec && cwd.string().rfind(prefix, 0) == 0) ++n;
  }
  return n;
}

// The studies here run whole pipelines, minutes each under the sanitizers:
// the test command points GROUNDLAB_STUDY_BINARY at a Release groundlab
// (the study code itself is tested under the sanitizers elsewhere).
const char* study_groundlab() {
  const char* release = std::getenv("GROUNDLAB_STUDY_BINARY");
  return release && *release ? release : GROUNDLAB_BINARY;
}

run_result run_study(const std::string& args) { return run_program(study_groundlab(), args, ""); }

// Starts groundlab with args; in a process group of its own (led by it)
// when own_group, as a shell starts a background job; ignoring SIGINT too
// when ignore_sigint, as a script's background job does.
pid_t start_groundlab(const std::vector<std::string>& args, const std::string& out, bool own_group = false,
                      bool ignore_sigint = false) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (own_group) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  struct sigaction before {}, ignore {};
  ignore.sa_handler = SIG_IGN;
  if (ignore_sigint) sigaction(SIGINT, &ignore, &before);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<std::string> argv = {study_groundlab()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (const std::string& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, study_groundlab(), &actions, &attributes, raw.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (ignore_sigint) sigaction(SIGINT, &before, nullptr);
  return pid;
}

// Every file under dir, relative to it, sorted.
std::vector<std::string> files_under(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) files.push_back(fs::relative(e.path(), dir).string());
  std::sort(files.begin(), files.end());
  return files;
}

// The kill touches one task: the other had finished before it. So the
// uninterrupted study is that finished task with the touched one run alone,
// at the same time as the killed run, in a study of its own (a task's
// results depend only on its variant and seed); the study killed and rerun
// must give its summary, and the rerun task its files.
TEST(SweepEngines, AStudyKilledMidwayAndRerunGivesTheUninterruptedSummary) {
  scratch_dir d;
  const std::string variants = R"("pipeline": {"cacla_runs": 1}, "variants": {"short": {"episode_steps": 25}}})";
  write_text(d.file("study.json"), R"({"name": "killed", "seeds": [3, 4], )" + variants);
  write_text(d.file("alone.json"), R"({"name": "killed", "seeds": [4], )" + variants);
  const pid_t alone = start_groundlab({"sweep", d.file("alone.json"), "--dir", d.file("alone"), "--jobs", "1"},
                                      d.file("alone.out"));
  ASSERT_GT(alone, 0);

  // One task at a time: killed once the first has finished and the second
  // is part-way through its pipeline.
  const pid_t pid = start_groundlab({"sweep", d.file("study.json"), "--dir", d.file("cut"), "--jobs", "1"},
                                    d.file("cut.out"));
  ASSERT_GT(pid, 0);
  const std::string second = d.file("cut/short/seed-4/results.jsonl");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(8);
  while (!(fs::exists(d.file("cut/short/seed-3.done")) && line_count(read_text(second)) >= 4) &&
         std::chrono::steady_clock::now() < deadline && waitpid(pid, nullptr, WNOHANG) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  int alone_status = -1;
  waitpid(alone, &alone_status, 0);
  ASSERT_TRUE(WIFEXITED(alone_status) && WEXITSTATUS(alone_status) == 0) << read_text(d.file("alone.out"));
  ASSERT_TRUE(fs::exists(d.file("cut/short/seed-3.done")));
  ASSERT_FALSE(fs::exists(d.file("cut/short/seed-4.done")));
  ASSERT_FALSE(fs::exists(d.file("cut/summary.json")));
  // The killed sweep's tasks stop their pipelines with it.
  for (int i = 0; i < 100 && processes_working_in(d.file("cut")) > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(processes_working_in(d.file("cut")), 0);

  const run_result rerun = run_study(sweep_args(d, "cut", "--jobs 2"));
  ASSERT_EQ(rerun.status, 0) << rerun.output;
  EXPECT_NE(rerun.output.find("1 of 2 tasks finished before"), std::string::npos) << rerun.output;

  // The uninterrupted study: the first task as the killed run finished it,
  // the second as it ran alone.
  fs::copy(d.file("cut"), d.file("whole"), fs::copy_options::recursive);
  for (const char* made : {"summary.json", "summary.md", "pictures", "short/seed-4", "short/seed-4.done",
                           "short/seed-4.log"})
    fs::remove_all(d.file(std::string("whole/") + made));
  for (const char* task : {"short/seed-4", "short/seed-4.log"})
    fs::copy(d.file(std::string("alone/") + task), d.file(std::string("whole/") + task), fs::copy_options::recursive);
  // Its marker names its task, which is the second of this study, not the
  // first as in the study it ran in: it is written anew for its records.
  study s;
  std::string error;
  ASSERT_TRUE(study_parse(read_text(d.file("study.json")), "study.json", s, error)) << error;
  const std::vector<study_task> tasks = study_tasks(s);
  ASSERT_TRUE(task_done_write(study_task_paths(d.file("whole"), tasks[1]), tasks[1], 0, 1, error)) << error;
  const run_result whole = run_study("sweep --summarize '" + d.file("whole") + "'");
  ASSERT_EQ(whole.status, 0) << whole.output;
  expect_same_summary(d, "whole", "cut");
  // The restarted task kept nothing of its killed attempt: the same files as
  // the uninterrupted one, the same number of records.
  EXPECT_EQ(files_under(d.file("cut/short/seed-4")), files_under(d.file("alone/short/seed-4")));
  EXPECT_EQ(line_count(read_text(d.file("cut/short/seed-4/results.jsonl"))),
            line_count(read_text(d.file("alone/short/seed-4/results.jsonl"))));
}

// Starts a study of two tasks at once in a process group of its own and
// waits until both pipelines are past their first steps.
pid_t start_two_pipelines(const scratch_dir& d, bool ignore_sigint) {
  write_text(d.file("study.json"),
             R"({"name": "group", "seeds": [3, 4], "pipeline": {"cacla_runs": 1}, "variants": {"written": {}}})");
  const pid_t pid = start_groundlab({"sweep", d.file("study.json"), "--dir", d.file("out"), "--jobs", "2"},
                                    d.file("out.txt"), true, ignore_sigint);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
  while (!(line_count(read_text(d.file("out/written/seed-3/results.jsonl"))) >= 2 &&
           line_count(read_text(d.file("out/written/seed-4/results.jsonl"))) >= 2) &&
         std::chrono::steady_clock::now() < deadline && waitpid(pid, nullptr, WNOHANG) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return pid;
}

bool nothing_left_working_in(const std::string& dir) {
  for (int i = 0; i < 100 && processes_working_in(dir) > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return processes_working_in(dir) == 0;
}

// SIGKILL to the sweep's whole process group: the tasks die with it, and so
// do their pipelines (in groups of their own) and the pipelines' steps.
TEST(SweepEngines, NoPipelineOutlivesASweepKilledWithItsGroup) {
  scratch_dir d;
  const pid_t pid = start_two_pipelines(d, false);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << read_text(d.file("out.txt"));
  ASSERT_GE(processes_working_in(d.file("out")), 2);
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_TRUE(nothing_left_working_in(d.file("out")));
}

// A sweep started in the background from a script ignores SIGINT from its
// start; a SIGINT to its group still ends it and its tasks as one. The
// interrupted tasks are unfinished, not failed: no failure record, their
// logs say so, and the sweep ends by the signal without a summary.
TEST(SweepEngines, SigintToABackgroundSweepsGroupEndsItAndItsTasksAsInterrupted) {
  scratch_dir d;
  const pid_t pid = start_two_pipelines(d, true);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << read_text(d.file("out.txt"));
  kill(-pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status << "\n" << read_text(d.file("out.txt"));
  EXPECT_TRUE(nothing_left_working_in(d.file("out")));
  for (const char* seed : {"3", "4"}) {
    const std::string task = d.file("out/written/seed-") + seed;
    EXPECT_FALSE(fs::exists(task + ".failed")) << read_text(task + ".failed");
    EXPECT_FALSE(fs::exists(task + ".done"));
    EXPECT_NE(read_text(task + ".log").find("interrupted by signal 2 (Interrupt); it runs again next time"),
              std::string::npos);
  }
  EXPECT_FALSE(fs::exists(d.file("out/summary.json")));
}

// The children of pid whose command line holds `word`.
std::vector<pid_t> children_with(pid_t pid, const std::string& word) {
  std::vector<pid_t> found;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_text((e.path() / "stat").string());
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    std::string command = read_text((e.path() / "cmdline").string());
    std::replace(command.begin(), command.end(), '\0', ' ');
    if (parent == pid && command.find(word) != std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

// A task held stopped (SIGSTOP) neither holds up the sweep's stop (SIGTERM:
// the sweep continues and then kills what does not end) nor outlives a
// sweep killed outright (SIGKILL, where the sweep can do nothing); either way
// no task writes its marker.
TEST(SweepEngines, ATaskHeldStoppedNeitherHoldsUpNorOutlivesTheSweep) {
  for (const int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    scratch_dir d;
    const pid_t pid = start_two_pipelines(d, false);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << read_text(d.file("out.txt"));
    const std::vector<pid_t> tasks = children_with(pid, "--task");
    ASSERT_EQ(tasks.size(), 2u);
    kill(tasks[0], SIGSTOP);
    kill(pid, signal);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const bool ended = std::chrono::steady_clock::now() < deadline;
    if (!ended) {  // leave nothing behind for the next test
      kill(-pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    const bool nothing_left = nothing_left_working_in(d.file("out"));
    if (!nothing_left) {
      kill(tasks[0], SIGKILL);
      kill(tasks[0], SIGCONT);
    }
    ASSERT_TRUE(ended) << read_text(d.file("out.txt"));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status << "\n" << read_text(d.file("out.txt"));
    EXPECT_TRUE(nothing_left);
    for (const char* seed : {"3", "4"}) EXPECT_FALSE(fs::exists(d.file("out/written/seed-") + seed + ".done")) << seed;
  }
}

TEST(SweepEngines, ASlurmStudyGivesTheLocalEnginesSummary) {
  slurm_cluster cluster;
  ASSERT_TRUE(cluster.started()) << "the test cluster did not start: " << cluster.failure();
  scratch_dir d;
  write_text(d.file("study.json"), R"({"name": "cluster", "seeds": [5, 6], "pipeline": {"cacla_runs": 1},
    "variants": {"short": {"episode_steps": 25}}})");
  // A refusal is one line with sbatch's own message; nothing is left queued.
  const run_result refused = run_study(sweep_args(d, "slurm", "--engine slurm --slurm-partition nosuch"));
  EXPECT_EQ(refused.status, 1) << refused.output;
  EXPECT_NE(refused.output.find("groundlab: sbatch refused the job array: sbatch: error:"), std::string::npos)
      << refused.output;
  EXPECT_NE(refused.output.find("partition"), std::string::npos) << refused.output;
  EXPECT_EQ(run_program("/usr/bin/squeue", "-h", "").output, "");

  const run_result slurm = run_study(sweep_args(d, "slurm", "--engine slurm --slurm-time 30"));
  ASSERT_EQ(slurm.status, 0) << slurm.output;
  EXPECT_NE(slurm.output.find("submitted job array"), std::string::npos) << slurm.output;
  EXPECT_TRUE(fs::exists(d.file("slurm/slurm"))) << "the jobs' output";
  const run_result local = run_study(sweep_args(d, "local", "--jobs 2"));
  ASSERT_EQ(local.status, 0) << local.output;
  expect_same_summary(d, "local", "slurm");
  // Submitted again, nothing is left to run.
  const run_result again = run_study(sweep_args(d, "slurm", "--engine slurm"));
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_NE(again.output.find("all 2 tasks finished before"), std::string::npos) << again.output;
}

// While a study's Slurm jobs are queued or running, a rerun on either engine
// is refused in one line naming them (nothing is started or removed); with
// --wait-for-jobs it waits for them and then finds the task finished.
TEST(SweepEngines, ARerunWhileTheStudysSlurmJobsAreQueuedIsRefusedOrWaitsForThem) {
  slurm_cluster cluster;
  ASSERT_TRUE(cluster.started()) << "the test cluster did not start: " << cluster.failure();
  scratch_dir d;
  write_text(d.file("study.json"),
             R"({"name": "queued", "seeds": [8], "pipeline": {"cacla_runs": 1}, "variants": {"written": {}}})");
  const run_result first = run_study(sweep_args(d, "out", "--engine slurm --no-wait"));
  ASSERT_EQ(first.status, 0) << first.output;
  ASSERT_TRUE(fs::exists(d.file("out/slurm/jobs"))) << first.output;
  const std::string jobs = read_text(d.file("out/slurm/jobs"));
  const std::string array = jobs.substr(0, jobs.find('\n'));
  for (const char* engine : {"--engine slurm --no-wait", "--engine local"}) {
    SCOPED_TRACE(engine);
    const run_result again = run_study(sweep_args(d, "out", engine));
    EXPECT_EQ(again.status, 1) << again.output;
    EXPECT_EQ(std::count(again.output.begin(), again.output.end(), '\n'), 1) << again.output;
    EXPECT_NE(again.output.find("still queued or running: " + array), std::string::npos) << again.output;
  }
  EXPECT_EQ(read_text(d.file("out/slurm/jobs")), jobs) << "no other job was submitted";
  const run_result waited = run_study(sweep_args(d, "out", "--wait-for-jobs"));
  EXPECT_EQ(waited.status, 0) << waited.output;
  EXPECT_NE(waited.output.find("sweep: waiting for the study's Slurm jobs " + array), std::string::npos)
      << waited.output;
  EXPECT_NE(waited.output.find("all 1 tasks finished before"), std::string::npos) << waited.output;
}

TEST(SweepEngines, WithoutSbatchTheSlurmEngineSaysSoInOneLine) {
  scratch_dir d;
  write_text(d.file("study.json"), R"({"name": "none", "seeds": [1], "variants": {"a": {}}})");
  const run_result missing = run_program("/usr/bin/env", "PATH=/nonexistent '" + std::string(GROUNDLAB_BINARY) +
                                                             "' sweep '" + d.file("study.json") + "' --dir '" +
                                                             d.file("out") + "' --engine slurm",
                                         "");
  EXPECT_EQ(missing.status, 1) << missing.output;
  EXPECT_NE(missing.output.find("groundlab: cannot run sbatch for the job array: No such file"), std::string::npos)
      << missing.output;
  EXPECT_FALSE(fs::exists(d.file("out/a/seed-1"))) << "no task ran";
}
}  // namespace
