/*
 * Turns a study's counts into a progress line with an estimate of the time left, and prints it.
 * sweep_progress_line builds the text from sweep_time_left and duration_text; the display then
 * redraws it or adds a line, depending on the kind of output, and relies on the line's semicolon
 * to tell counts from times.
 */
#include "study/sweep_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

std::string duration_text(double seconds) {
  // Rounding comes before the split into units, so 59.6 gives "1m00s" and not "60s"; negative
  // times count as 0.
  const long s = std::lround(std::max(0.0, seconds));
  char text[48];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ldh%02ldm%02lds", s / 3600, s / 60 % 60, s % 60);
  else if (s >= 60)
    std::snprintf(text, sizeof text, "%ldm%02lds", s / 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%lds", s);
  return text;
}

std::string sweep_progress_line(const sweep_counts& c, double elapsed) {
  char text[200];
  std::snprintf(text, sizeof text, "%d/%d done, %d running, %d failed; %s elapsed", c.done, c.total, c.running,
                c.failed, duration_text(elapsed).c_str());
  std::string line = text;
  const int left = c.total - c.done - c.failed;
  if (left <= 0) return line;
  if (const std::optional<double> time_left = sweep_time_left(c))
    line += ", about " + duration_text(*time_left) + " left";
  return line;
}

std::optional<double> sweep_time_left(const sweep_counts& c) {
  if (c.finished_seconds.empty()) return std::nullopt;
  double mean = 0;
  for (double d : c.finished_seconds) mean += d;
  mean /= static_cast<double>(c.finished_seconds.size());
  const int running = std::max(0, c.running);
  const int waiting = std::max(0, c.total - c.done - c.failed - running);
  // With finished times 100 and 140 the mean is 120; six waiting tasks and two running for 30 and
  // 200 seconds make 720 + 90 + 0 = 810, so two slots give 405 seconds.
  double work = waiting * mean;
  for (int i = 0; i < running; ++i)
    work += i < static_cast<int>(c.running_seconds.size()) ? std::max(0.0, mean - c.running_seconds[i]) : mean;
  const int busy = c.slots > 0 ? std::min(c.slots, waiting + running) : waiting + running;
  return busy > 0 ? work / busy : 0.0;
}

sweep_progress_display::sweep_progress_display() : tty_(isatty(1)) {}

void sweep_progress_display::show(const std::string& line, double elapsed, bool finished) {
  if (tty_) {
    // Padding to 90 columns wipes the tail of a longer line drawn before.
    std::printf("\rsweep: %-90s", line.c_str());
  } else {
    // Only the counts before the semicolon are compared, since the elapsed time keeps changing.
    const std::string state = line.substr(0, line.find(';'));
    if (state != shown_ || elapsed - last_line_at_ >= 60 || finished) {
      std::printf("sweep: %s\n", line.c_str());
      shown_ = state;
      last_line_at_ = elapsed;
    }
  }
  std::fflush(stdout);
}

void sweep_progress_display::end() {
  if (tty_) std::printf("\n");
}
