/*
 * Writes and prints the failure records of a study, one JSON object per task at the path
 * study_task_paths gives. The first function turns a raw wait status into a record for a task that
 * left none. The second reads the records back and prints them for the user.
 */
#include "driver/sweep_report.h"

#include "driver/study_dir.h"
#include "numerics/atomic_file.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace fs = std::filesystem;
using json = nlohmann::json;

void sweep_report_unrecorded_failure(const std::string& dir, const study_task& task, int wait_status) {
  const task_paths paths = study_task_paths(dir, task);
  // A record written by the task itself says more than a wait status can, so it is kept.
  if (fs::exists(paths.failed)) return;
  const std::string how = WIFSIGNALED(wait_status)
                              ? "the task ended by signal " + std::to_string(WTERMSIG(wait_status)) + " (" +
                                    strsignal(WTERMSIG(wait_status)) + ") without a record"
                              : "the task ended with status " + std::to_string(WEXITSTATUS(wait_status)) +
                                    " without a record";
  atomic_file out(paths.failed);
  if (!out.stream()) return;
  const json record = {{"task", task.index}, {"variant", task.variant->name}, {"seed", task.seed},
                       {"why", how},         {"log", paths.log},              {"last_lines", json::array()}};
  std::fputs((record.dump() + "\n").c_str(), out.stream());
  out.commit();
}

int sweep_report_failures(const std::string& dir, const study& s) {
  int printed = 0;
  for (const study_task& task : study_tasks(s)) {
    const task_paths paths = study_task_paths(dir, task);
    // A done marker outranks a failure record.
    if (fs::exists(paths.done)) continue;
    std::ifstream in(paths.failed);
    if (!in) continue;
    // With exceptions turned off a broken record parses to a discarded value; it is skipped and
    // not counted, and the report goes on.
    const json record = json::parse(in, nullptr, false);
    if (record.is_discarded() || !record.is_object()) continue;
    std::printf("sweep: failed: %s, seed %u: %s (log: %s)\n", task.variant->name.c_str(), task.seed,
                record.value("why", std::string("?")).c_str(), paths.log.c_str());
    if (record.contains("last_lines") && record["last_lines"].is_array()) {
      const json& lines = record["last_lines"];
      // Starts at the eighth line from the end: 15 lines give i = 7. The size is compared first
      // because the unsigned subtraction would wrap for fewer than 8.
      for (std::size_t i = lines.size() > 8 ? lines.size() - 8 : 0; i < lines.size(); ++i)
        if (lines[i].is_string()) std::printf("    %s\n", lines[i].get<std::string>().c_str());
    }
    ++printed;
  }
  return printed;
}
