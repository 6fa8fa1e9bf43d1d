// Runs a program (found on PATH) to its end and gives what it printed.
#pragma once

#include <string>
#include <vector>

struct child_output {
  bool started = false;  // false: the program could not be run (see error)
  int status = -1;       // exit status; -1 when it did not exit normally
  std::string out;       // standard output
  std::string err;       // standard error
  std::string error;     // why it could not be run
};

child_output child_output_of(const std::vector<std::string>& argv);
