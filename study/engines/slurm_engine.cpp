/*
 * Runs a study's unfinished tasks as a Slurm job array, followed by a summary job that depends on
 * it. The submitting process shares no memory with those jobs: it learns of progress by asking
 * squeue and by reading the record files that tasks leave in the study directory. The engine must
 * submit before it looks, since the job ids and the stamps of older failure records are taken
 * then. After the wait, tasks that ended silently get a failure record, and only then are failures
 * reported and unfinished tasks counted.
 */
#include "study/engines/slurm_engine.h"
#include "numerics/path_state.h"

#include "process/child_process.h"
#include "study/engines/slurm_jobs.h"
#include "study/engines/sweep_engine.h"
#include "study/study_dir.h"
#include "study/study_summary.h"
#include "study/sweep_progress.h"
#include "study/sweep_report.h"
#include "study/task_record.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

// Wraps text in single quotes so that a shell takes it as one literal word. A quote inside closes
// the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Trailing line ends go first, so a one-line output such as "812\n" gives "812"; empty text gives
// empty text.
std::string first_line(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::size_t cut = text.find('\n');
  return cut == std::string::npos ? text : text.substr(0, cut);
}

// sbatch --parsable: "JOBID" or "JOBID;CLUSTER". Empty after one error line.
std::string sbatch(std::vector<std::string> argv, const std::string& what) {
  argv.insert(argv.begin(), {"sbatch", "--parsable"});
  const child_output r = child_output_of(argv);
  if (!r.started) {
    std::fprintf(stderr, "groundlab: cannot run sbatch for the %s: %s\n", what.c_str(), r.error.c_str());
    return "";
  }
  // Without a ';' find gives npos and substr keeps the whole line; "812;east" gives "812".
  const std::string id = first_line(r.out).substr(0, first_line(r.out).find(';'));
  // The digit check also refuses a zero exit status whose output is not a job id, since the id
  // goes into later scancel, squeue and dependency arguments.
  if (r.status != 0 || id.empty() || id.find_first_not_of("0123456789") != std::string::npos) {
    std::string message = first_line(r.err);
    if (message.empty()) message = first_line(r.out);
    std::fprintf(stderr, "groundlab: sbatch refused the %s: %s\n", what.c_str(),
                 message.empty() ? ("exit status " + std::to_string(r.status)).c_str() : message.c_str());
    return "";
  }
  return id;
}

// How each array task ended ("ID_I" -> state): from sacct where the cluster
// keeps accounting, else from the controller, which remembers ended jobs
// for a while (MinJobAge).
std::map<std::string, std::string> ended_states(const std::string& array) {
  std::map<std::string, std::string> states;
  // -n drops the header, -P separates the fields with '|', and -X leaves out job steps, so a line
  // reads like "812_3|TIMEOUT".
  const child_output r = child_output_of({"sacct", "-n", "-P", "-X", "-j", array, "-o", "JobID,State"});
  if (r.started && r.status == 0) {
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      const std::size_t bar = line.find('|');
      if (bar != std::string::npos) states[line.substr(0, bar)] = line.substr(bar + 1);
    }
  }
  // A sacct that is missing, fails or knows no such job leaves the map empty, and the controller
  // is asked instead.
  if (!states.empty()) return states;
  const child_output c = child_output_of({"scontrol", "-o", "show", "job", array});
  if (!c.started || c.status != 0) return states;
  std::istringstream lines(c.out);
  for (std::string line; std::getline(lines, line);) {
    std::string task, state;
    std::istringstream words(line);
    for (std::string w; words >> w;) {
      // scontrol -o prints one job per line as KEY=VALUE words; 12 and 9 are the lengths of the
      // two prefixes.
      if (w.rfind("ArrayTaskId=", 0) == 0) task = w.substr(12);
      if (w.rfind("JobState=", 0) == 0) state = w.substr(9);
    }
    // The key is built to match sacct's form, so record_unrecorded can look up either source
    // alike.
    if (!task.empty() && !state.empty()) states[array + "_" + task] = state;
  }
  return states;
}
}  // namespace

std::string slurm_array_ranges(const std::vector<int>& numbers) {
  std::string out;
  for (std::size_t i = 0; i < numbers.size();) {
    // j runs to the end of the consecutive numbers that start at i. For 0,1,2,5 the first pass
    // writes "0-2" and the second starts at 5 and writes ",5".
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    if (!out.empty()) out += ',';
    out += std::to_string(numbers[i]);
    if (j > i) {
      out += '-';
      out += std::to_string(numbers[j]);
    }
    i = j + 1;
  }
  return out;
}

namespace {
// Keeps the two job ids and what has been learned from the task records, so that each look can
// rebuild the counts.
class slurm_engine : public sweep_engine {
 public:
  slurm_engine(const std::string& dir, const study& s, const slurm_options& options)
      : dir_(dir), where_(fs::path(absolute_path(dir)).lexically_normal().string()), output_dir_((fs::path(where_) / "slurm").string()),
        name_(s.name), tasks_(study_tasks(s)), options_(options) {}

  bool submit(const std::vector<int>& unfinished) override {
    unfinished_ = unfinished;
    // Failure records of an earlier run stay until this run's task replaces
    // them; only a replaced one counts as failed now.
    for (int index : unfinished_)
      if (const auto stamp = file_stamp_of(study_task_paths(dir_, tasks_[index]).failed)) earlier_failed_[index] = *stamp;
    // Slurm does not create the directory named in --output, so it has to exist before the jobs
    // start.
    std::error_code ec;
    fs::create_directories(output_dir_, ec);
    array_ = submit_array();
    if (array_.empty()) return false;
    // Submitted second because its dependency needs the array's id.
    summary_ = submit_summary();
    std::string error;
    if (summary_.empty() || !slurm_jobs_record(dir_, {array_, summary_}, error)) {
      if (!error.empty()) std::fprintf(stderr, "groundlab: %s\n", error.c_str());
      // An array without its summary job or its entry in the study directory is not left running:
      // both jobs are cancelled and the submission counts as failed.
      child_output_of({"scancel", array_});
      if (!summary_.empty()) child_output_of({"scancel", summary_});
      std::fprintf(stderr, "groundlab: the job array %s was cancelled\n", array_.c_str());
      return false;
    }
    std::printf("sweep: submitted job array %s (%zu tasks) and summary job %s; output in %s\n", array_.c_str(),
                unfinished.size(), summary_.c_str(), output_dir_.c_str());
    std::fflush(stdout);
    return true;
  }

  bool look(sweep_counts& counts) override {
    std::map<std::string, std::string> states;
    const bool queried = squeue_states({array_, summary_}, states);
    // A scheduler that cannot be asked, look after look, ends the wait
    // rather than showing the same counts for ever.
    squeue_failures_ = queried ? 0 : squeue_failures_ + 1;
    // Any successful query sets the count back to 0, so only ten failures in a row get here. The
    // text in gave_up_ then makes sweep_slurm return -1.
    if (squeue_failures_ >= squeue_failures_allowed) {
      gave_up_ = "squeue failed " + std::to_string(squeue_failures_) +
                 " times in a row; stopped waiting for the study's Slurm jobs " + array_ + " and " + summary_ +
                 ", which may still run (see squeue; groundlab sweep --summarize " + dir_ + " once they end)";
      return true;
    }
    // Rebuilt from the task records at each look, so no task is counted twice. A finished record
    // wins over a failure record.
    counts.done = counts.failed = counts.running = 0;
    counts.slots = options_.throttle;
    for (const study_task& t : tasks_) {
      const task_paths paths = study_task_paths(dir_, t);
      if (proven_finished(t, paths)) ++counts.done;
      else if (failed_now(t.index, paths)) ++counts.failed;
      else continue;
      counted_.insert(t.index);
    }
    // The wait ends when squeue no longer lists the summary job, not when the array ends, because
    // the summary is written last.
    bool summary_left = true;
    for (const auto& [id, state] : states) {
      if (id == summary_) summary_left = false;
      else if (state == "RUNNING" || state == "COMPLETING") ++counts.running;
    }
    // counted_ also holds tasks that finished before this run, so only those in unfinished_ are
    // counted here.
    counts.done_now = 0;
    for (int index : unfinished_) counts.done_now += counted_.count(index) ? 1 : 0;
    counts.finished_seconds = durations_;
    // A failed query lists no summary job either, so without queried it would look like the end.
    const bool finished = queried && summary_left;
    if (finished) counts.running = 0;
    return finished;
  }

  double look_interval() const override { return 2; }
  std::string gave_up() const override { return gave_up_; }

  // Tasks that ended without a record were ended from outside (time limit,
  // cancelled, node lost): record how, as sacct tells it.
  void record_unrecorded() override {
    const std::map<std::string, std::string> ended = ended_states(array_);
    for (int index : unfinished_) {
      const task_paths paths = study_task_paths(dir_, tasks_[index]);
      // Finished tasks need no failure record, whatever state Slurm gives them.
      if (task_finished(paths, tasks_[index])) continue;
      const auto state = ended.find(array_ + "_" + std::to_string(index));
      // The last argument is true unless this run has already written a failure record for the
      // task; a record left by an earlier run does not count.
      sweep_task_record_unrecorded(dir_, tasks_[index],
                                   "the array task ended without a record (Slurm state: " +
                                       (state == ended.end() ? std::string("unknown") : state->second) + ")",
                                   !failed_now(index, paths));
    }
  }

  // Tasks of this run that did not finish.
  int unfinished_count() const {
    int failed = 0;
    // Reads the records again instead of using the counts of the last look, so a task that
    // finished since then is not reported as unfinished.
    for (int index : unfinished_) failed += task_finished(study_task_paths(dir_, tasks_[index]), tasks_[index]) ? 0 : 1;
    return failed;
  }

  const std::string& summary_job() const { return summary_; }
  const std::string& output_dir() const { return output_dir_; }

 private:
  std::vector<std::string> common() const {
    // The absolute path makes the job independent of the directory that sbatch was called from.
    std::vector<std::string> c = {"--chdir=" + where_};
    if (!options_.partition.empty()) c.push_back("--partition=" + options_.partition);
    c.insert(c.end(), options_.args.begin(), options_.args.end());
    return c;
  }

  // "exec 'PROGRAM' sweep ... 'DIR'" for sbatch --wrap: the program and the
  // directory quoted, the words between as they are.
  static std::string wrapped(const std::vector<std::string>& command) {
    // With exec the program replaces the batch shell, so signals sent to that process reach it
    // directly.
    std::string text = "--wrap=exec";
    for (std::size_t i = 0; i < command.size(); ++i)
      text += " " + (i == 0 || i + 1 == command.size() ? shell_quoted(command[i]) : command[i]);
    return text;
  }

  std::string submit_array() {
    std::string array_spec = slurm_array_ranges(unfinished_);
    // The throttle follows the ranges: tasks 0 to 3 and 5 with a throttle of 2 give "0-3,5%2". At
    // 0 the suffix is left out.
    if (options_.throttle > 0) array_spec += "%" + std::to_string(options_.throttle);
    std::vector<std::string> argv = {"--job-name=" + name_, "--array=" + array_spec,
                                     "--output=" + output_dir_ + "/task-%A_%a.out", "--ntasks=1", "--cpus-per-task=1"};
    if (!options_.time.empty()) argv.push_back("--time=" + options_.time);
    const std::vector<std::string> c = common();
    argv.insert(argv.end(), c.begin(), c.end());
    // This is shell text, not a number: each array task expands it to its own index on the node.
    // It works only because wrapped leaves the words between first and last unquoted; single
    // quotes would stop the expansion.
    const std::string index = "\"$SLURM_ARRAY_TASK_ID\"";
    argv.push_back(wrapped(sweep_task_command(index, where_)));
    return sbatch(argv, "job array");
  }

  std::string submit_summary() {
    // sweep_slurm names this output file in its closing message, with the summary job's id in
    // place of %j, so the two must change together.
    std::vector<std::string> argv = {"--job-name=" + name_ + "-summary", "--dependency=afterany:" + array_,
                                     "--output=" + output_dir_ + "/summary-%j.out", "--ntasks=1", "--cpus-per-task=1"};
    const std::vector<std::string> c = common();
    argv.insert(argv.end(), c.begin(), c.end());
    argv.push_back(wrapped({running_program_path(), "sweep", "--summarize", where_}));
    return sbatch(argv, "summary job");
  }

  // Members are initialised in this order, and output_dir_ is made from where_, so where_ must
  // stay ahead of it. Lookups by tasks_[index] rely on a task's index being its position in
  // tasks_.
  std::string dir_, where_, output_dir_, name_;
  std::vector<study_task> tasks_;
  slurm_options options_;
  std::vector<int> unfinished_;
  std::string array_, summary_;
  // Whether the task finished, proven once for this run; a task of this run
  // gives its duration to the estimate.
  bool proven_finished(const study_task& t, const task_paths& paths) {
    // A task once proven finished is not read again, which also keeps its duration from being
    // added twice.
    if (finished_.count(t.index)) return true;
    const task_done_state done = task_done_read(paths, t);
    if (!done.finished) return false;
    finished_.insert(t.index);
    // Tasks finished before this run count as done but stay out of the durations.
    const bool this_run = std::find(unfinished_.begin(), unfinished_.end(), t.index) != unfinished_.end();
    if (this_run && done.started && done.ended) durations_.push_back(*done.ended - *done.started);
    return true;
  }

  // A failure record written in this run (not the one an earlier run left).
  bool failed_now(int index, const task_paths& paths) const {
    const auto stamp = file_stamp_of(paths.failed);
    if (!stamp) return false;
    const auto earlier = earlier_failed_.find(index);
    // With no earlier stamp, any failure record is new. Otherwise it counts only once its stamp
    // differs from the one taken at submission.
    return earlier == earlier_failed_.end() || !(earlier->second == *stamp);
  }

  std::set<int> counted_;   // tasks of this run that ended
  // Looks in a row at which squeue could not be asked; this many end the wait.
  static constexpr int squeue_failures_allowed = 10;
  int squeue_failures_ = 0;
  std::string gave_up_;
  std::set<int> finished_;  // tasks proven finished
  std::map<int, file_stamp> earlier_failed_;
  std::vector<double> durations_;
};
}  // namespace

int sweep_slurm(const std::string& dir, const study& s, const slurm_options& options, bool& summarized) {
  summarized = false;
  std::vector<int> unfinished;
  const std::vector<study_task> tasks = study_tasks(s);
  for (const study_task& t : tasks)
    if (!task_finished(study_task_paths(dir, t), t)) unfinished.push_back(t.index);
  // There is nothing to put in an array, so the summary is written by this process and no job is
  // submitted.
  if (unfinished.empty()) {
    std::printf("sweep: all %zu tasks finished before; writing the summary\n", tasks.size());
    summarized = study_summarize(dir) == 0;
    return summarized ? 0 : -1;
  }
  // The summary job publishes summary.md anew (another file) when it succeeds.
  const std::string summary = (fs::path(dir) / "summary.md").string();
  // Taken before submission, since the summary job may replace the file at any time afterwards.
  const std::optional<file_stamp> earlier_summary = file_stamp_of(summary);
  slurm_engine engine(dir, s, options);
  if (!engine.submit(unfinished)) return -1;
  if (!options.wait) return 0;
  sweep_counts counts;
  counts.total = static_cast<int>(tasks.size());
  sweep_engine_follow(engine, counts);
  if (!engine.gave_up().empty()) {
    std::fprintf(stderr, "groundlab: %s\n", engine.gave_up().c_str());
    return -1;
  }
  // Must come before the report, so that tasks ended from outside have a record for it to show.
  engine.record_unrecorded();
  sweep_report_failures(dir, s);
  const std::optional<file_stamp> now_summary = file_stamp_of(summary);
  // An unchanged stamp means that the file is the one from before this run, so it does not count
  // as a new summary.
  summarized = now_summary && !(earlier_summary && *earlier_summary == *now_summary);
  if (!summarized)
    std::printf("sweep: the summary job wrote no summary; see %s/summary-%s.out\n", engine.output_dir().c_str(),
                engine.summary_job().c_str());
  return engine.unfinished_count();
}
