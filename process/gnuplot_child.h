// gnuplot as the program runs it: the script on its standard input, found
// on PATH, and a time limit, so that a gnuplot that hangs (a terminal that
// waits, a sleeping script) costs one picture, never the run that asked.
#pragma once

#include "process/child_process.h"

#include <string>

// Seconds a picture may take; every picture here takes well under one.
inline constexpr double gnuplot_time_limit = 60.0;

child_options gnuplot_child(const std::string& script);
