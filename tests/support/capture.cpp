#include "tests/support/capture.h"

#include <gtest/gtest.h>

#include <cstdio>

std::string capture(const std::function<void()>& routine) {
  testing::internal::CaptureStdout();
  routine();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}
