/*
 * Holds one GSL error in state shared by all threads until gsl_errors_clear makes room for the
 * next.
 */
#include "numerics/gsl_errors.h"

#include <gsl/gsl_errno.h>

namespace {
bool pending = false;
std::string first_message;

void record(const char* reason, const char* file, int line, int /*gsl_errno*/) {
  // GSL carries on once the handler returns, so one fault can raise several errors.
  if (pending) return;
  pending = true;
  first_message = std::string(reason) + " (" + file + ":" + std::to_string(line) + ")";
}
}  // namespace

void gsl_errors_install() { gsl_set_error_handler(&record); }

void gsl_errors_clear() {
  pending = false;
  first_message.clear();
}

bool gsl_errors_pending() { return pending; }

std::string gsl_errors_message() { return first_message; }
