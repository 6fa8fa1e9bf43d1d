#include "task/arm_task.h"

#include "numerics/failure_line.h"

// Said once: a halted task makes no step until it is resumed.
void arm_task::halt(const std::string& why) {
  if (!halted_) failure_line("ERROR: %s; the run ends early\n", why.c_str());
  halted_ = true;
}
