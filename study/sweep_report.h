// What a study tells about its failed tasks, from their records.
#pragma once

#include "study/study_file.h"

#include <string>

// Prints every task that has a failure record: variant, seed, why, its log
// and the last lines of it. Gives the number printed.
int sweep_report_failures(const std::string& dir, const study& s);
