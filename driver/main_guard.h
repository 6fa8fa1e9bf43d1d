// How every program ends when something throws that nothing else caught (a
// library's exception, a filesystem error): one line on standard error
// naming the program and what went wrong, and status 1, never an abort.
// A command line it cannot run (a usage_error, numerics/command_line.h)
// ends it the same way with status 2: the one place where a program
// refuses its command line.
#pragma once

int guarded_main(const char* program, int argc, char** argv, int (*body)(int argc, char** argv));
