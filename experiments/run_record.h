// The record of one run of an experiment: one JSON object appended to
// "results.jsonl" in the working directory, beside the console output, with
// the experiment, its key, the seed, the start time, wall and CPU seconds
// and its figures by name (among them the shape of every file it wrote).
#pragma once

#include "experiments/experiment_registry.h"

#include <nlohmann/json.hpp>

#include <string>

// The file every run appends its record to.
inline constexpr const char* results_log_path = "results.jsonl";

// Notes a figure of the run in progress; outside a recorded run it is dropped.
void run_figure(const std::string& name, nlohmann::json value);
// Appends a value to the list figure `name`.
void run_figure_append(const std::string& name, nlohmann::json value);

// Runs the experiment with its arguments and appends its record; gives the
// run's status.
int run_recorded(const experiment& e, const experiment_arguments& args);

// The number of rows and the number of values in the first row of a text
// matrix (rows end at the first empty line); for other text files the
// lines and the words of the first line.
nlohmann::json text_file_shape(const std::string& path);
