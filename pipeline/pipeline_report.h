// results.md: the pipeline's table of steps and figures, written from the
// steps' records when every step has succeeded.
#pragma once

#include "pipeline/pipeline_steps.h"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

// One row of the table: "| row | "key" | figure | wall time |".
std::string pipeline_report_row(const pipeline_step& step, char key, const std::string& figure, double wall_seconds);

// Replaces results.md with the table of rows and the pictures the records
// list; false when it cannot be written.
bool pipeline_report_write(const pipeline_settings& settings, double seconds, const std::vector<std::string>& rows,
                           const std::vector<nlohmann::json>& records);
