// How a routine says that the run it belongs to failed: it prints its one
// line through failure_line, exactly as given ("ERROR: ..." for the keys),
// and the run's record then holds a non-zero status with that line as the
// reason (experiments/records/run_record.h). The console output is what a printf of
// the same line gives, so nothing changes where nothing fails.
#pragma once

#include <optional>
#include <string>

// Prints the formatted text on standard output and marks the run in progress
// failed; the first failure's line is its reason.
void failure_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Marks the run in progress failed without printing (for a failure already
// shown some other way); the first reason stays.
void failure_note(const std::string& reason);

// The reason of the first failure since the last clear: the line without a
// leading "ERROR: " and without its newline. Nothing when none failed.
std::optional<std::string> failure_reason();

// Forgets the failure; a run's record clears it when the run starts.
void failure_clear();
