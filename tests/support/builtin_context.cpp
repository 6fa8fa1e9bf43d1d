#include "tests/support/builtin_context.h"

#include "world/builtin_backend.h"

const run_context& builtin_context() {
  static const run_context context{builtin_link_backend(), {}};
  return context;
}
