// What a study tells about its failed tasks, from their records.
#pragma once

#include "driver/study_file.h"

#include <string>

// A task that ended without writing its record (it crashed or was killed
// before it could): writes one saying how it ended.
void sweep_report_unrecorded_failure(const std::string& dir, const study_task& task, int wait_status);

// Prints every task that has a failure record: variant, seed, why, its log
// and the last lines of it. Gives the number printed.
int sweep_report_failures(const std::string& dir, const study& s);
