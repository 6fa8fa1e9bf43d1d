/*
 * Prints a study's failures by walking its tasks in order and reading the failure record of each
 * unfinished one; records that cannot be opened or parsed are passed over and not counted.
 */
#include "study/sweep_report.h"

#include "study/study_dir.h"
#include "study/task_record.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using json = nlohmann::json;

int sweep_report_failures(const std::string& dir, const study& s) {
  int printed = 0;
  for (const study_task& task : study_tasks(s)) {
    const task_paths paths = study_task_paths(dir, task);
    // Tested first, so a failure record left beside a valid marker is not reported.
    if (task_finished(paths, task)) continue;
    std::ifstream in(paths.failed);
    if (!in) continue;
    const json record = json::parse(in, nullptr, false);
    if (record.is_discarded() || !record.is_object()) continue;
    std::printf("sweep: failed: %s, seed %u: %s (log: %s)\n", task.variant->name.c_str(), task.seed,
                record.value("why", std::string("?")).c_str(), paths.log.c_str());
    if (record.contains("last_lines") && record["last_lines"].is_array()) {
      const json& lines = record["last_lines"];
      // At most the last eight lines are shown: of 15 kept lines, printing starts at index 7.
      for (std::size_t i = lines.size() > 8 ? lines.size() - 8 : 0; i < lines.size(); ++i)
        if (lines[i].is_string()) std::printf("    %s\n", lines[i].get<std::string>().c_str());
    }
    ++printed;
  }
  return printed;
}
