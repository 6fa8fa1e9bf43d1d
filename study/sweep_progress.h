// The progress line of a running study, the same for both engines.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct sweep_counts {
  int total = 0;
  int done = 0;     // finished, before or now
  int running = 0;
  int failed = 0;
  int done_now = 0;  // finished or failed in this run
  // For the estimate: how long each task that finished in this run took,
  // how long each running task has run so far (where the engine knows), and
  // how many tasks the engine runs at once (0: as many as are left).
  std::vector<double> finished_seconds, running_seconds;
  int slots = 0;
};

// "12/40 done, 2 running, 1 failed; 3m05s elapsed, about 9m left".
std::string sweep_progress_line(const sweep_counts& counts, double elapsed_seconds);

// The time left: the tasks not yet started take the mean duration of those
// that finished in this run, the running ones that less what they have run
// (a running task of unknown age counts whole), shared by the slots. Nothing
// before a task of this run has finished.
std::optional<double> sweep_time_left(const sweep_counts& counts);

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
