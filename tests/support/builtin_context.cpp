#include "tests/support/builtin_context.h"

#include "world/builtin_backend.h"

const run_context& builtin_context() {
  // One world for the test program, as one program keeps one.
  static builtin_backend backend;
  static random_source random;
  static const run_context context{backend, {}, random};
  return context;
}
