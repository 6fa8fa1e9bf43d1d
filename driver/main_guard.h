// How every program ends when something throws that nothing else caught (a
// library's exception, a filesystem error): one line on standard error
// naming the program and what went wrong, and status 1, never an abort.
#pragma once

int guarded_main(const char* program, int argc, char** argv, int (*body)(int argc, char** argv));
