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

// While one lives on its thread, failure_line and failure_note keep their
// line here instead of printing it and marking the run failed: for a caller
// that hands the line on itself (the Python module raises it). Captures
// nest; the innermost keeps the line.
class failure_capture {
 public:
  failure_capture();
  ~failure_capture();
  failure_capture(const failure_capture&) = delete;
  failure_capture& operator=(const failure_capture&) = delete;

  // The first line kept, as failure_reason gives it; nothing when none came.
  const std::optional<std::string>& reason() const { return reason_; }

 private:
  friend void failure_note(const std::string& reason);
  failure_capture* outer_;
  std::optional<std::string> reason_;
};
