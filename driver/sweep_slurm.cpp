/*
 * Hands the unfinished tasks of a study to Slurm as one job array, whose task numbers are the
 * study's own task indexes, followed by a summary job that depends on the array. If asked to wait,
 * it polls until the summary job has left the queue, taking done and failed counts from files in
 * the study directory and the running count from squeue. Afterwards it writes failure records for
 * tasks that left none and prints the records. The Slurm programs run as children and their text
 * output is parsed here.
 */
#include "driver/sweep_slurm.h"

#include "driver/child_output.h"
#include "driver/study_dir.h"
#include "driver/study_summary.h"
#include "driver/sweep_progress.h"
#include "driver/sweep_report.h"
#include "numerics/atomic_file.h"

#include <nlohmann/json.hpp>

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

// Wraps text in single quotes for the shell that runs a --wrap command. A quote inside closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Trailing line ends go first, so "12\n" gives "12" and text made only of newlines gives an empty
// string.
std::string first_line(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::size_t cut = text.find('\n');
  return cut == std::string::npos ? text : text.substr(0, cut);
}

// sbatch --parsable: "JOBID" or "JOBID;CLUSTER". Empty after one error line.
std::string submit(std::vector<std::string> argv, const std::string& what) {
  argv.insert(argv.begin(), {"sbatch", "--parsable"});
  const child_output r = child_output_of(argv);
  if (!r.started) {
    std::fprintf(stderr, "groundlab: cannot run sbatch for the %s: %s\n", what.c_str(), r.error.c_str());
    return "";
  }
  const std::string id = first_line(r.out).substr(0, first_line(r.out).find(';'));
  // The id must be digits only, because it goes into the dependency, the array task names and the
  // scancel call. "123;alpha" has been cut to "123" by now; any other text in its place counts as
  // a refusal, even with exit status 0.
  if (r.status != 0 || id.empty() || id.find_first_not_of("0123456789") != std::string::npos) {
    std::string message = first_line(r.err);
    if (message.empty()) message = first_line(r.out);
    std::fprintf(stderr, "groundlab: sbatch refused the %s: %s\n", what.c_str(),
                 message.empty() ? ("exit status " + std::to_string(r.status)).c_str() : message.c_str());
    return "";
  }
  return id;
}

// The states squeue shows of the jobs with these ids (array tasks as
// "ID_I"; pending ones may be folded as "ID_[2-5]"); false when squeue fails.
bool squeue_states(const std::set<std::string>& ids, std::map<std::string, std::string>& states) {
  std::string list;
  for (const std::string& id : ids) list += (list.empty() ? "" : ",") + id;
  // All jobs, filtered here: squeue refuses a list naming a job that has left.
  const child_output r = child_output_of({"squeue", "-h", "-r", "-o", "%i %T"});
  if (!r.started || r.status != 0) return false;
  states.clear();
  std::istringstream lines(r.out);
  for (std::string id, state; lines >> id >> state;) {
    // "77_3" belongs to job 77. An id without an underscore, such as the summary job's, stays
    // whole because find gives npos.
    const std::string job = id.substr(0, id.find('_'));
    if (ids.count(job)) states[id] = state;
  }
  return true;
}

// How each array task ended ("ID_I" -> state): from sacct where the cluster
// keeps accounting, else from the controller, which remembers ended jobs
// for a while (MinJobAge).
std::map<std::string, std::string> ended_states(const std::string& array) {
  std::map<std::string, std::string> states;
  const child_output r = child_output_of({"sacct", "-n", "-P", "-X", "-j", array, "-o", "JobID,State"});
  if (r.started && r.status == 0) {
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      // sacct -P puts a bar between the columns, so the state is everything after the first one
      // and may hold spaces, as in "77_3|CANCELLED by 1000".
      const std::size_t bar = line.find('|');
      if (bar != std::string::npos) states[line.substr(0, bar)] = line.substr(bar + 1);
    }
  }
  // The controller is asked only when sacct failed or printed no usable line.
  if (!states.empty()) return states;
  const child_output c = child_output_of({"scontrol", "-o", "show", "job", array});
  if (!c.started || c.status != 0) return states;
  std::istringstream lines(c.out);
  for (std::string line; std::getline(lines, line);) {
    std::string task, state;
    std::istringstream words(line);
    for (std::string w; words >> w;) {
      // scontrol -o prints a job on one line as KEY=VALUE words; 12 and 9 are the lengths of the
      // two keys with their equals signs. A line lacking either key is dropped.
      if (w.rfind("ArrayTaskId=", 0) == 0) task = w.substr(12);
      if (w.rfind("JobState=", 0) == 0) state = w.substr(9);
    }
    if (!task.empty() && !state.empty()) states[array + "_" + task] = state;
  }
  return states;
}
}  // namespace

// Writes numbers in the form sbatch --array takes, with runs joined: 0, 1, 2, 5, 7, 8 gives
// "0-2,5,7-8". Only neighbours in the list are compared, so the numbers should come in ascending
// order; an empty list gives an empty string.
std::string slurm_array_ranges(const std::vector<int>& numbers) {
  std::string out;
  for (std::size_t i = 0; i < numbers.size();) {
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

// Gives the number of this run's tasks still without a done marker after the wait, or 0 right
// after submission when not waiting. -1 means that a submission failed or, with nothing left to
// run, that the summary could not be made.
int sweep_slurm(const std::string& dir, const study& s, const slurm_options& options) {
  std::error_code ec;
  const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
  const std::string where = fs::absolute(dir).lexically_normal().string();
  const std::vector<study_task> tasks = study_tasks(s);
  std::vector<int> unfinished;
  for (const study_task& t : tasks)
    if (!fs::exists(study_task_paths(dir, t).done)) unfinished.push_back(t.index);
  if (unfinished.empty()) {
    std::printf("sweep: all %zu tasks finished before; writing the summary\n", tasks.size());
    return study_summarize(dir) == 0 ? 0 : -1;
  }
  const std::string output_dir = (fs::path(where) / "slurm").string();
  fs::create_directories(output_dir, ec);

  // Shared by both jobs. The throttle and the time limit are not in here because they apply to the
  // array alone.
  std::vector<std::string> common = {"--chdir=" + where};
  if (!options.partition.empty()) common.push_back("--partition=" + options.partition);
  common.insert(common.end(), options.args.begin(), options.args.end());

  std::string array_spec = slurm_array_ranges(unfinished);
  // Slurm reads %N after the ranges as the most array tasks to run at once, as in "0-2,5%4". A
  // throttle of 0 adds no such limit.
  if (options.throttle > 0) {
    array_spec += '%';
    array_spec += std::to_string(options.throttle);
  }
  std::vector<std::string> array_argv = {"--job-name=" + s.name, "--array=" + array_spec,
                                         "--output=" + output_dir + "/task-%A_%a.out", "--ntasks=1",
                                         "--cpus-per-task=1"};
  if (!options.time.empty()) array_argv.push_back("--time=" + options.time);
  array_argv.insert(array_argv.end(), common.begin(), common.end());
  // The job's shell expands the variable inside its double quotes to the task index, while the
  // single-quoted paths keep spaces and dollar signs as they are. exec puts the program in the
  // shell's place, so signals sent to that process reach the task itself.
  array_argv.push_back("--wrap=exec " + shell_quoted(self) + " sweep --task \"$SLURM_ARRAY_TASK_ID\" " +
                       shell_quoted(where));
  const std::string array = submit(array_argv, "job array");
  if (array.empty()) return -1;

  // afterany lets the summary start once the array's tasks have ended whatever their exit status,
  // so a failed task does not hold it back.
  std::vector<std::string> summary_argv = {"--job-name=" + s.name + "-summary", "--dependency=afterany:" + array,
                                           "--output=" + output_dir + "/summary-%j.out", "--ntasks=1",
                                           "--cpus-per-task=1"};
  summary_argv.insert(summary_argv.end(), common.begin(), common.end());
  summary_argv.push_back("--wrap=exec " + shell_quoted(self) + " sweep --summarize " + shell_quoted(where));
  const std::string summary = submit(summary_argv, "summary job");
  // An array without its summary job would be half a submission, so it is withdrawn.
  if (summary.empty()) {
    child_output_of({"scancel", array});
    std::fprintf(stderr, "groundlab: the job array %s was cancelled\n", array.c_str());
    return -1;
  }
  std::printf("sweep: submitted job array %s (%zu tasks) and summary job %s; output in %s\n", array.c_str(),
              unfinished.size(), summary.c_str(), output_dir.c_str());
  // Shows the job ids at once even when stdout is a pipe or a file, where they could otherwise
  // stay buffered throughout the wait.
  std::fflush(stdout);
  if (!options.wait) return 0;

  sweep_progress_display display;
  const auto started = std::chrono::steady_clock::now();
  std::set<int> counted;  // tasks of this run that ended
  sweep_counts counts;
  counts.total = static_cast<int>(tasks.size());
  for (;;) {
    std::map<std::string, std::string> states;
    const bool queried = squeue_states({array, summary}, states);
    counts.done = counts.failed = counts.running = 0;
    for (const study_task& t : tasks) {
      const task_paths paths = study_task_paths(dir, t);
      if (fs::exists(paths.done)) ++counts.done;
      else if (fs::exists(paths.failed)) ++counts.failed;
      else continue;
      counted.insert(t.index);
    }
    // The summary depends on the array and so leaves the queue after it; watching the summary's id
    // alone is enough.
    bool summary_left = true;
    for (const auto& [id, state] : states) {
      if (id == summary) summary_left = false;
      else if (state == "RUNNING" || state == "COMPLETING") ++counts.running;
    }
    counts.done_now = 0;
    // counted also takes in tasks that were done before the submission; going through unfinished
    // leaves those out.
    for (int index : unfinished) counts.done_now += counted.count(index) ? 1 : 0;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // A failed squeue leaves states empty, which looks just like an empty queue. Requiring queried
    // keeps the loop going until squeue has really answered.
    const bool finished = queried && summary_left;
    if (finished) counts.running = 0;
    const std::string line = sweep_progress_line(counts, elapsed);
    display.show(line, elapsed, finished);
    if (finished) break;
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
  display.end();

  // Tasks that ended without a record were ended from outside (time limit,
  // cancelled, node lost): record how, as sacct tells it.
  const std::map<std::string, std::string> ended = ended_states(array);
  int failed = 0;
  for (int index : unfinished) {
    const study_task& t = tasks[index];
    const task_paths paths = study_task_paths(dir, t);
    if (fs::exists(paths.done)) continue;
    // Counted whether or not the task left a record; only the missing records are written below.
    ++failed;
    if (fs::exists(paths.failed)) continue;
    // The key has the form ended_states builds, such as "77_3". A task that Slurm no longer knows
    // is recorded as unknown.
    const auto state = ended.find(array + "_" + std::to_string(index));
    const std::string how = "the array task ended without a record (Slurm state: " +
                            (state == ended.end() ? std::string("unknown") : state->second) + ")";
    const nlohmann::json record = {{"task", index}, {"variant", t.variant->name}, {"seed", t.seed},
                                   {"why", how},    {"log", paths.log},          {"last_lines", nlohmann::json::array()}};
    atomic_file out(paths.failed);
    if (out.stream()) {
      std::fputs((record.dump() + "\n").c_str(), out.stream());
      out.commit();
    }
  }
  sweep_report_failures(dir, s);
  if (!fs::exists(fs::path(dir) / "summary.json"))
    std::printf("sweep: the summary job wrote no summary; see %s/summary-%s.out\n", output_dir.c_str(),
                summary.c_str());
  return failed;
}
