/*
 * Starts from the hardware thread count and lets OMP_NUM_THREADS lower it.
 */
#include "numerics/worker_threads.h"

#include <cstdlib>
#include <thread>

unsigned worker_threads() {
  unsigned threads = std::thread::hardware_concurrency();
  if (const char* limit = std::getenv("OMP_NUM_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(limit, &end, 10);
    // A count of 0 means unknown, so a positive limit is then accepted; text with trailing
    // characters, such as "4,2", is ignored.
    if (end != limit && *end == '\0' && n > 0 && (threads == 0 || static_cast<unsigned long>(n) < threads))
      threads = static_cast<unsigned>(n);
  }
  return threads > 0 ? threads : 1;
}
