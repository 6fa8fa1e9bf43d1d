/*
 * Runs one program to its end with its output going to a log file, and shows progress by reading
 * that file back. step_process_run starts the child and hands it to follow, which polls for its
 * end and takes the text to show from last_line. Because the output goes to a file, the parent has
 * no pipe to drain meanwhile.
 */
#include "pipeline/step_process.h"

#include "numerics/seconds_since.h"
#include "process/child_process.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {
using clock_type = std::chrono::steady_clock;


// The last line of a log, for the progress display.
std::string last_line(const std::string& path, std::size_t width) {
  // Opened at the end, so that tellg gives the size and at most the last 512 bytes are read,
  // however long the log.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return "";
  const std::streamoff size = in.tellg();
  const std::streamoff from = size > 512 ? size - 512 : 0;
  in.seekg(from);
  std::string tail((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.pop_back();
  // A carriage return counts as a line break too: of "10%\r20%" only "20%" is shown.
  const std::size_t cut = tail.find_last_of("\r\n");
  std::string line = cut == std::string::npos ? tail : tail.substr(cut + 1);
  std::erase(line, '\t');
  return line.substr(0, width);
}

// Waits for the step, showing the progress line every second.
child_status follow(child_process& step, const std::string& log, const std::string& label, bool tty,
                    clock_type::time_point start) {
  child_status status;
  int last_report = 0;
  // ended also gives false for a child that never started, so the caller must check started()
  // first or this loop never returns.
  for (int tick = 1;; ++tick) {
    if (step.ended(status)) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (tick % 5) continue;
    const double now = seconds_since(start);
    if (tty) {
      // Padding to 50 columns covers what a longer line left behind.
      std::printf("\r%s %6.0f s  %-50s", label.c_str(), now, last_line(log, 50).c_str());
    } else if (static_cast<int>(now) >= last_report + 30) {
      last_report = static_cast<int>(now);
      std::printf("%s still running after %d s: %s\n", label.c_str(), last_report, last_line(log, 60).c_str());
    }
    std::fflush(stdout);
  }
}
}  // namespace

step_process_result step_process_run(const std::vector<std::string>& argv, const std::string& typed,
                                     const std::string& log, const std::string& label, bool tty) {
  step_process_result result;
  child_options o;
  o.argv = argv;
  o.in = stdio_plan::pipe();
  // Even with nothing typed the child gets a pipe, which is closed at once, so it finds the end of
  // its input instead of waiting at the terminal.
  o.input = typed.empty() ? "" : typed + "\n";
  o.out = stdio_plan::file(log);
  o.err = stdio_plan::to_stdout();
  const auto start = clock_type::now();
  child_process step(o);
  if (!step.started()) {
    result.why = step.stream_failed() ? "cannot write its log \"" + log + "\": " + step.error()
                                      : "cannot start " + argv[0] + ": " + step.error();
    return result;
  }
  const child_status status = follow(step, log, label, tty, start);
  result.seconds = seconds_since(start);
  if (tty)
    std::printf("\r%s %6.1f s  %-50s\n", label.c_str(), result.seconds, "done");
  else
    std::printf("%s %.1f s\n", label.c_str(), result.seconds);
  std::fflush(stdout);
  if (status.exited) result.status = status.code;
  else result.why = "killed by signal " + signal_text(status.signal);
  return result;
}

std::vector<std::string> last_lines_of(const std::string& path, std::size_t count) {
  std::deque<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
    // Dropping the front on each read keeps memory to about count lines; a count of 0 gives none.
    if (lines.size() > count) lines.pop_front();
  }
  return {lines.begin(), lines.end()};
}
