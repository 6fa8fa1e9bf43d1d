/*
 * Reads a study and sorts its tasks by their markers: finished ones have their records parsed,
 * those without a marker go to failed, and those whose marker does not hold are gathered in error.
 * The gathering lets one call report all such tasks, whereas records that cannot be parsed end the
 * loading at once. On false, variants may be partly filled and must not be used.
 */
#include "study/summary_model.h"

#include "study/study_dir.h"
#include "study/task_record.h"
#include "numerics/workspace_files.h"

#include <filesystem>

bool summary_load(const std::string& dir, study& s, std::vector<variant_results>& variants, std::string& error) {
  namespace fs = std::filesystem;
  if (!study_dir_read(dir, s, error)) return false;
  variants.assign(s.variants.size(), {});
  // These pointers lead into s.variants, which must not be resized or moved from here on.
  for (std::size_t i = 0; i < s.variants.size(); ++i) variants[i].variant = &s.variants[i];
  std::string damaged;
  for (const study_task& task : study_tasks(s)) {
    // Tasks are numbered seed by seed within a variant: with 3 seeds, index 7 gives 7 / 3 = 2, the
    // third variant.
    variant_results& v = variants[task.index / s.seeds.size()];
    const task_paths paths = study_task_paths(dir, task);
    const task_done_state done = task_done_read(paths, task);
    if (done.marker && !done.finished) {
      // Never summed as it stands: the next sweep runs it again.
      damaged += (damaged.empty() ? "" : "\n") + task.variant->name + ", seed " + std::to_string(task.seed) + ": " +
                 done.why + "; it is not summed up and runs again at the next sweep";
      continue;
    }
    if (!done.finished) {
      v.failed.push_back(task.seed);
      continue;
    }
    task_results results;
    const std::string records = (fs::path(paths.workspace) / results_log_path).string();
    if (!task_results_parse(done.records, records, results, error)) return false;
    // Seeds and results are appended together, so that seeds[i] belongs to tasks[i], as
    // summary_build expects.
    v.seeds.push_back(task.seed);
    v.tasks.push_back(std::move(results));
  }
  if (!damaged.empty()) {
    error = damaged;
    return false;
  }
  return true;
}
