// How a routine says that the run it belongs to failed: it prints its one
// line through failure_line, exactly as given ("ERROR: ..." for the keys),
// and the run's record then holds a non-zero status with that line as the
// reason (experiments/records/run_record.h). The console output is what a printf of
// the same line gives, so nothing changes where nothing fails.
//
// The reason is kept by the run, not by the process: a run's record opens a
// failure_watch for as long as the run lasts, and the lines said meanwhile
// (on that thread) reach it. A line said while no run is watching is only
// printed. Routines deep in the maths say why they refuse the way they
// print, without a run handed down to them; the watch is what ties the line
// to the run.
#pragma once

#include <optional>
#include <string>

// Prints the formatted text on standard output and marks the watched run
// failed; the first failure's line is its reason.
void failure_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Marks the watched run failed without printing (for a failure already
// shown some other way); the first reason stays.
void failure_note(const std::string& reason);

// The failures of one run: made when the run starts, it hears every line
// said on its thread until it goes, when the watch it replaced hears again.
class failure_watch {
 public:
  // quiet: the lines heard are kept, not printed (for a caller that hands
  // the line on itself, as the Python module raises it).
  explicit failure_watch(bool quiet = false);
  ~failure_watch();
  failure_watch(const failure_watch&) = delete;
  failure_watch& operator=(const failure_watch&) = delete;

  // The reason of the first failure heard: the line without a leading
  // "ERROR: " and without its newline. Nothing when none failed.
  const std::optional<std::string>& reason() const { return first_; }

 private:
  friend void failure_line(const char* format, ...);
  friend void failure_note(const std::string& reason);
  failure_watch* outer_;
  bool quiet_;
  std::optional<std::string> first_;
};

// A watch that keeps the lines without printing them, for a caller that
// raises them itself (the Python module).
class failure_capture : public failure_watch {
 public:
  failure_capture() : failure_watch(true) {}
};
