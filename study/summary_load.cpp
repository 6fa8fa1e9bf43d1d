#include "study/summary_model.h"

#include "study/study_dir.h"

#include <filesystem>

bool summary_load(const std::string& dir, study& s, std::vector<variant_results>& variants, std::string& error) {
  namespace fs = std::filesystem;
  if (!study_dir_read(dir, s, error)) return false;
  variants.assign(s.variants.size(), {});
  for (std::size_t i = 0; i < s.variants.size(); ++i) variants[i].variant = &s.variants[i];
  for (const study_task& task : study_tasks(s)) {
    variant_results& v = variants[task.index / s.seeds.size()];
    const task_paths paths = study_task_paths(dir, task);
    if (!fs::exists(paths.done)) {
      v.failed.push_back(task.seed);
      continue;
    }
    task_results results;
    if (!task_results_read((fs::path(paths.workspace) / "results.jsonl").string(), results, error)) return false;
    v.seeds.push_back(task.seed);
    v.tasks.push_back(std::move(results));
  }
  return true;
}
