// One step of the pipeline as a process of its own: its input typed, its
// output in its log, and a progress line while it runs.
#pragma once

#include <string>
#include <vector>

struct step_process_result {
  int status = -1;       // exit status; -1 when it could not start or did not exit (see why)
  double seconds = 0;    // how long it ran
  std::string why;
};

// Runs argv with standard input fed from `typed` (a line, when not empty)
// and standard output and error into `log`, showing `label` and the log's
// last line meanwhile (rewritten in place on a terminal, every 30 s else).
step_process_result step_process_run(const std::vector<std::string>& argv, const std::string& typed,
                                     const std::string& log, const std::string& label, bool tty);

// The last lines of a text file (all of them when it has fewer).
std::vector<std::string> last_lines_of(const std::string& path, std::size_t count);
