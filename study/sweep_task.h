// One task of a study: the whole pipeline for one (variant, seed) in its own
// workspace. Both engines run it as "groundlab sweep --task I DIR", so a
// task runs the same way on this machine and on a cluster node.
#pragma once

#include <string>

// Environment variable naming the local engine's process id: a task started
// by it ends (stopping its pipeline) when that process ends.
inline constexpr const char* sweep_parent_variable = "GROUNDLAB_SWEEP_PARENT";

// Runs task `index` of the study kept in dir, unless it finished before.
// An unfinished task starts from a clean workspace. On success writes the
// task's marker last; on failure its record with the last lines of its log.
// Gives 0 when the task is finished, 1 when it failed, 2 for a bad index
// or study.
int sweep_task_run(const std::string& dir, int index);
