// GSL's default error handler aborts the program; ours records the error so
// that the routine concerned can report it in one line and carry on.
#pragma once

#include <string>

// Installs the recording handler (idempotent). Called once by main and by tests.
void gsl_errors_install();

// Clears the recorded error.
void gsl_errors_clear();

// True when a GSL call has failed since the last clear.
bool gsl_errors_pending();

// "reason (file:line)" of the first error since the last clear, or "".
std::string gsl_errors_message();
