/*
 * Uses the steady clock, so changes to system time don't matter.
 */
#include "tests/support/seconds_since.h"

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
