/*
 * A handler stores the signal's number in one variable, which the program polls and later hands to
 * stop_signal_obey.
 */
#include "process/stop_signals.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t received = 0;
void note(int sig) { received = sig; }
}  // namespace

void stop_signals_catch() {
  struct sigaction action {};
  action.sa_handler = note;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM}) sigaction(s, &action, nullptr);
  struct sigaction hangup {};
  if (sigaction(SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler != SIG_IGN) sigaction(SIGHUP, &action, nullptr);
}

int stop_signal() { return received; }

void stop_signal_obey(int sig) {
  std::fflush(nullptr);
  // The default action must be back first, or raise would only run note again.
  std::signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  // A blocked signal would stay pending after raise.
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  _exit(128 + sig);
}
