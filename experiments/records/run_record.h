// The record of one run of an experiment: one JSON object appended to
// "results.jsonl" in the working directory, beside the console output, with
// the experiment, its key, the seed, the start time, wall and CPU seconds,
// its status and its figures by name (among them the shape of every file it
// wrote). A run that printed a failure line (numerics/failure_line.h) has a
// non-zero status and that line as its "error".
#pragma once

#include "experiments/experiment_registry.h"
#include "numerics/workspace_files.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

// Every run appends its record to results_log_path (numerics/workspace_files.h).

// Notes a figure of the run in progress; outside a recorded run it is dropped.
void run_figure(const std::string& name, nlohmann::json value);
// Appends a value to the list figure `name`.
void run_figure_append(const std::string& name, nlohmann::json value);

// Runs the experiment with its arguments and appends its record; gives the
// run's status: the experiment's own, or 1 when it gave 0 but a failure was
// said during the run.
int run_recorded(const run_context& context, const experiment& e, const experiment_arguments& args);

// Whether the run in progress replaced or changed the file, one of its
// experiment's outputs, so that a figure read back from it is this run's.
bool run_wrote(const std::string& path);

// Puts the record of the run in progress into DIR's results.jsonl instead of
// the working directory's (for a run that makes DIR its own place).
void run_record_directory(const std::string& dir);

// Appends one line to the results file at `path` in a single write. A short
// or failed write is cut back off, so the file keeps whole lines only; says
// why in one line and returns false then.
bool results_log_append(const std::string& path, const std::string& line);

// The number of rows and the number of values in the first row of a text
// matrix (rows end at the first empty line); for other text files the
// lines and the words of the first line.
nlohmann::json text_file_shape(const std::string& path);
