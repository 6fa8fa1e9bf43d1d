// The progress line of a running study, the same for both engines.
#pragma once

#include <string>

struct sweep_counts {
  int total = 0;
  int done = 0;     // finished, before or now
  int running = 0;
  int failed = 0;
  int done_now = 0;  // finished or failed in this run (for the estimate)
};

// "12/40 done, 2 running, 1 failed; 3m05s elapsed, about 9m left".
std::string sweep_progress_line(const sweep_counts& counts, double elapsed_seconds);

// "1h02m03s", "3m05s", "42s".
std::string duration_text(double seconds);

// Shows the progress line: rewritten in place on a terminal; otherwise a
// line when the counts change, at most one a minute else, and the last.
class sweep_progress_display {
 public:
  sweep_progress_display();
  void show(const std::string& line, double elapsed_seconds, bool finished);
  // Ends the line rewritten in place.
  void end();

 private:
  bool tty_;
  std::string shown_;
  double last_line_at_ = -1e9;
};
