#include "pipeline/pipeline_run.h"

#include "pipeline/pipeline_options.h"
#include "pipeline/pipeline_report.h"
#include "pipeline/pipeline_steps.h"
#include "pipeline/step_process.h"
#include "experiments/experiment_registry.h"
#include "experiments/records/run_record.h"
#include "numerics/path_state.h"
#include "numerics/seconds_since.h"
#include "numerics/workspace_files.h"
#include "process/child_process.h"
#include "rl/cacla_setup.h"
#include "workspace/workdir_lock.h"

#include <nlohmann/json.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;
using json = nlohmann::json;
using clock_type = std::chrono::steady_clock;


std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What every step of one run shares.
struct pipeline_context {
  pipeline_settings settings;
  fs::path programs;     // the directory of groundlab and its sibling programs
  std::string prepare;   // groundlab-prepare
  std::string here;      // the working directory
  bool tty = false;
  clock_type::time_point started;
  int total = 0;         // steps that run an experiment
  int number = 0;        // the step running, from 1
  std::string label, log;
};

// One step's end: its record and wall time, or why it failed.
struct step_outcome {
  std::string failure;  // empty: the step succeeded
  json record = nullptr;
  double wall = -1;
};

// Prints why step `number` failed and the end of its log; gives status 1.
int fail(const pipeline_context& c, const std::string& why) {
  std::printf("\npipeline: step %d (%s) failed: %s\n", c.number, c.label.c_str(), why.c_str());
  const std::vector<std::string> lines = last_lines_of(c.log, 15);
  if (!lines.empty()) {
    std::printf("pipeline: the last lines of its output (%s):\n", c.log.c_str());
    for (const std::string& line : lines) std::printf("    %s\n", line.c_str());
  }
  std::printf("pipeline: stopped after %.1f s; nothing after this step was run\n", seconds_since(c.started));
  return 1;
}

bool reads_learner_weights(const experiment& e) {
  for (const std::string& path : e.reads)
    if (path == cacla_dir) return true;
  return false;
}

std::string file_name_of(std::string label) {
  for (char& c : label)
    if (c == ' ' || c == '/') c = '-';
  return label;
}

// Why a step's record shows it failed: a file it should have written that
// it did not write; empty when none.
std::string missing_output(const experiment& e, const json& record) {
  const json& shapes = record.at("figures").at("shapes");
  for (const std::string& path : e.writes)
    if (!path.empty() && path.back() != '/' && path.rfind("DIR/", 0) != 0 && !shapes.contains(path)) return path;
  return "";
}

// The command that runs a step: a key's experiment through groundlab run,
// a preparation through groundlab-prepare, or a program of its own.
std::vector<std::string> step_command(const pipeline_context& c, const experiment& e, const pipeline_step& step) {
  // The learner's steps (those reading its weights) get the --learner file.
  std::vector<std::string> learner;
  if (!c.settings.learner.empty() && reads_learner_weights(e)) learner = {"--learner", c.settings.learner};
  std::vector<std::string> argv;
  if (e.program) {
    argv = {(c.programs / e.program).string()};
    argv.insert(argv.end(), learner.begin(), learner.end());
    argv.insert(argv.end(), step.arguments.begin(), step.arguments.end());
  } else if (e.key) {
    argv = {running_program_path(), "--seed", std::to_string(step.seed), "--world", "builtin", "--no-windows"};
    argv.insert(argv.end(), learner.begin(), learner.end());
    argv.insert(argv.end(), {"run", e.name});
  } else {
    argv = {c.prepare, e.name};
    argv.insert(argv.end(), learner.begin(), learner.end());
    argv.insert(argv.end(), step.arguments.begin(), step.arguments.end());
    if (std::string(e.name) == "workspace") argv.push_back(c.here);
  }
  return argv;
}

// The record the step appended to results.jsonl after line `from`; null when none.
json record_after(std::size_t from, const experiment& e) {
  json record = nullptr;
  const std::vector<std::string> lines = lines_of(results_log_path);
  for (std::size_t i = from; i < lines.size(); ++i) {
    json r = json::parse(lines[i], nullptr, false);
    if (!r.is_discarded() && r.is_object() && r.value("experiment", "") == e.name) record = std::move(r);
  }
  return record;
}

// Runs the experiment of one step in its own process and reads its record.
step_outcome run_experiment_step(pipeline_context& c, const experiment& e, const pipeline_step& step) {
  ++c.number;
  char shown[160];
  std::snprintf(shown, sizeof shown, "[%2d/%d] %-30s", c.number, c.total, step.label.c_str());
  c.label = step.label;
  char name[32];
  std::snprintf(name, sizeof name, "logs/%02d-", c.number);
  c.log = name + file_name_of(step.label) + ".log";
  const std::vector<std::string> argv = step_command(c, e, step);
  if (e.program && access(argv[0].c_str(), X_OK) != 0) return {"the pipeline needs " + argv[0]};

  const std::size_t records_before = lines_of(results_log_path).size();
  const step_process_result ran = step_process_run(argv, step.typed, c.log, shown, c.tty);
  if (ran.status < 0) return {ran.why};
  step_outcome out;
  out.record = record_after(records_before, e);
  // The run's own reason, from its record, says more than the status.
  if (ran.status != 0) {
    const json& r = out.record;
    const bool said = r.is_object() && r.contains("error") && r.at("error").is_string();
    return {"exit status " + std::to_string(ran.status) + (said ? ": " + r.at("error").get<std::string>() : "")};
  }
  if (out.record.is_null()) return {"it left no record in " + std::string(results_log_path)};
  const std::string missing = missing_output(e, out.record);
  if (!missing.empty()) return {"it did not write \"" + missing + "\""};
  out.wall = out.record.at("wall_seconds").get<double>();
  return out;
}

// Finds groundlab-prepare, passes the lock down and makes logs/; gives 0,
// or the status to end with after one line.
int pipeline_prepare(pipeline_context& c, const advisory_lock& lock) {
  std::string why;
  const std::string& self = running_program_path(&why);
  c.programs = fs::path(self).parent_path();
  c.prepare = (c.programs / "groundlab-prepare").string();
  if (self.empty() || access(c.prepare.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "groundlab: the pipeline needs groundlab-prepare beside groundlab (%s)\n", c.prepare.c_str());
    return 2;
  }
  const std::optional<std::string> here = working_directory(why);
  if (!here) {
    std::fprintf(stderr, "groundlab: the pipeline cannot run here: %s\n", why.c_str());
    return 1;
  }
  c.here = *here;
  // Every step works under the lock that this run holds (main took it).
  if (!workdir_lock_pass_down(lock)) {
    std::fprintf(stderr, "groundlab: the pipeline holds no lock on the working directory to pass to its steps\n");
    return 2;
  }
  std::error_code error;
  fs::create_directories("logs", error);
  if (error) {
    std::printf("pipeline: cannot create the directory \"logs\" for the steps' output: %s; nothing was run\n",
                error.message().c_str());
    return 1;
  }
  return 0;
}
}  // namespace

int pipeline_run(const pipeline_settings& settings, const advisory_lock& lock) {
  pipeline_context c;
  c.settings = settings;
  if (const int refused = pipeline_prepare(c, lock)) return refused;
  const std::vector<pipeline_step> steps = pipeline_steps(settings);
  c.tty = isatty(1);
  c.started = clock_type::now();
  for (const pipeline_step& s : steps)
    if (!s.experiment.empty()) ++c.total;

  std::vector<json> records;
  std::vector<std::string> rows;
  for (const pipeline_step& step : steps) {
    char key = step.summary_key;
    step_outcome outcome;
    if (!step.experiment.empty()) {
      const experiment* e = experiment_by_name(step.experiment);
      if (!e) return fail(c, "no experiment is called \"" + step.experiment + "\"");
      key = e->key;
      outcome = run_experiment_step(c, *e, step);
      if (!outcome.failure.empty()) return fail(c, outcome.failure);
    }
    std::string figure;
    try {
      figure = step.figure(pipeline_view{outcome.record, records, settings});
    } catch (const json::exception& x) {
      return fail(c, std::string("its record lacks a figure (") + x.what() + ")");
    }
    if (figure.empty()) return fail(c, "its record holds no usable figure");
    records.push_back(std::move(outcome.record));
    rows.push_back(pipeline_report_row(step, key, figure, outcome.wall));
  }
  if (!pipeline_report_write(settings, seconds_since(c.started), rows, records)) return 1;
  std::printf("\n");
  for (const std::string& line : lines_of(results_report_file)) std::printf("%s\n", line.c_str());
  return 0;
}
