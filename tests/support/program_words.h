// Runs one of the project's programs with an argument vector as it is
// (any bytes but NUL, no shell between), in a given directory, with
// standard input from /dev/null, and gives how it ended and what it wrote
// to standard output and standard error, apart.
#pragma once

#include <string>
#include <vector>

struct program_ending {
  bool exited = false;   // else ended by a signal, or killed after its time limit
  int status = -1;       // the exit status, when it exited
  std::string how;       // "exit 2", "killed by signal 6 (Aborted)", ...
  std::string out, err;
};

program_ending program_words_run(const std::string& binary, const std::vector<std::string>& args,
                                 const std::string& directory);

// Whether the text is printable on a terminal as it is: no control
// character (C0, DEL, C1) and nothing that is not valid UTF-8.
bool printable(const std::string& text);
