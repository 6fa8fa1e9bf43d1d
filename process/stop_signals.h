// Stop requests (SIGINT, SIGTERM, SIGHUP) noted instead of obeyed at once,
// so that a process waiting for children can end them first and then end
// itself as the request asked.
#pragma once

// Notes the stop signals from now on. SIGINT and SIGTERM are caught even
// where they were ignored (a background job of a script ignores SIGINT);
// an ignored SIGHUP (nohup) stays ignored.
void stop_signals_catch();

// The last stop signal received; 0 while none came.
int stop_signal();

// Ends this process by sig as its default action would, so that whoever
// waits for it sees it stopped by that signal.
[[noreturn]] void stop_signal_obey(int sig);
