#include "study/task_record.h"

#include "numerics/atomic_file.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace {
using json = nlohmann::json;

bool write_record(const std::string& path, const json& record) {
  atomic_file out(path);
  if (!out.stream()) return false;
  std::fputs((record.dump() + "\n").c_str(), out.stream());
  return out.commit();
}
}  // namespace

bool task_failure_write(const task_paths& paths, const study_task& task, const task_failure& failure) {
  json record = {{"task", task.index},   {"variant", task.variant->name}, {"seed", task.seed},
                 {"why", failure.why},   {"log", paths.log},              {"last_lines", failure.last_lines}};
  if (failure.started) record["started"] = *failure.started;
  if (failure.ended) record["ended"] = *failure.ended;
  return write_record(paths.failed, record);
}

bool task_done_write(const task_paths& paths, const study_task& task, double started, double ended) {
  const json marker = {{"task", task.index}, {"variant", task.variant->name}, {"seed", task.seed},
                       {"started", started}, {"ended", ended}};
  return write_record(paths.done, marker);
}
