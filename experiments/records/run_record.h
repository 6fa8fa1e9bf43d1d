// The record of one run of an experiment: one JSON object appended to
// "results.jsonl" in the working directory, beside the console output, with
// the experiment, its key, the seed, the start time, wall and CPU seconds,
// its status and its figures by name (among them the shape of every file it
// wrote). A run that printed a failure line (numerics/failure_line.h) has a
// non-zero status and that line as its "error".
#pragma once

#include "experiments/experiment_registry.h"
#include "numerics/workspace_files.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Every run appends its record to results_log_path (numerics/workspace_files.h).

// The record of the run in progress, which run_recorded hands to the
// experiment: the figures it notes by name, whether it wrote each of its
// outputs, and where the record goes.
class run_record {
 public:
  // Notes how the outputs are before the run, to tell later which it wrote.
  explicit run_record(const std::vector<std::string>& outputs = {});

  // Notes a figure; figure_append adds a value to the list figure `name`.
  void figure(const std::string& name, nlohmann::json value);
  void figure_append(const std::string& name, nlohmann::json value);
  const nlohmann::json& figures() const { return figures_; }

  // Whether the run replaced or changed the file, one of its experiment's
  // outputs, so that a figure read back from it is this run's.
  bool wrote(const std::string& path) const;

  // Puts the record into DIR's results.jsonl instead of the working
  // directory's (for a run that makes DIR its own place).
  void directory_set(const std::string& dir) { directory_ = dir; }
  const std::string& directory() const { return directory_; }

 private:
  struct file_state {
    bool exists = false;
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modified_s = 0, modified_ns = 0;
  };
  static file_state state_of(const std::string& path);

  nlohmann::json figures_ = nlohmann::json::object();
  std::map<std::string, file_state> outputs_at_start_;
  std::string directory_;
};

// Runs the experiment with its arguments and a fresh record, and appends
// the record; gives the run's status: the experiment's own, or 1 when it
// gave 0 but a failure was said during the run or its record could not be
// written.
int run_recorded(const run_context& context, const experiment& e, const experiment_arguments& args);

// Appends one line to the results file at `path` in a single write. A short
// or failed write is cut back off, so the file keeps whole lines only; says
// why in one line and returns false then.
bool results_log_append(const std::string& path, const std::string& line);

// The number of rows and the number of values in the first row of a text
// matrix (rows end at the first empty line); for other text files the
// lines and the words of the first line.
nlohmann::json text_file_shape(const std::string& path);
