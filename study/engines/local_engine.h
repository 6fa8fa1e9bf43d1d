// The local engine of a study: its unfinished tasks on this machine, up to
// `jobs` at once, each as "groundlab sweep --task I DIR".
#pragma once

#include "study/study_file.h"

#include <string>

// Runs the tasks of s (kept in dir) that have not finished, showing the
// progress line; gives the number of tasks that failed, or -1 when the
// tasks could not be started at all.
int sweep_local(const std::string& dir, const study& s, int jobs);
