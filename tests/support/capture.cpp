/*
 * Collects what a routine prints through googletest's stdout capture; the two forms that make a
 * run_record wrap their routine in a lambda and go through the first.
 */
#include "tests/support/capture.h"

#include "experiments/records/run_record.h"

#include <gtest/gtest.h>

#include <cstdio>

std::string capture(const std::function<void()>& routine) {
  testing::internal::CaptureStdout();
  routine();
  // Moves what stdio still buffers into the capture before it ends.
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

std::string capture(void (*routine)(run_record&)) {
  run_record record;
  return capture([&] { routine(record); });
}

std::string capture(void (*routine)(random_source&, run_record&), random_source& random) {
  run_record record;
  return capture([&] { routine(random, record); });
}
