// Reading the CACLA learner's step logs: one line per learning step, each
// element of the logged vector as "%+.15f \t".
#pragma once

#include "numerics/gsl_owners.h"

#include <string>

// Reads the first `steps` lines of the log, each of exactly `width` numbers,
// into a width x steps matrix (one column per step, one row per element).
// A missing file, fewer lines, or a line of another length or with a word
// that is not a number prints one line naming the file and returns null.
matrix_owner step_log_read(const std::string& path, std::size_t width, std::size_t steps);

// The number of values on the log's first line; 0 when it cannot be read.
std::size_t step_log_width(const std::string& path);
