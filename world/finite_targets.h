// The world's guard at its entry points: a joint target or a body size that
// is not a finite number is refused with one line, never handed to the
// joint controllers or the physics engine (which would abort the process).
#pragma once

#include <string>

// The index of the first value that is not finite, or -1.
int first_non_finite(const double* values, int n);

// True when all n values are finite. Otherwise prints one line naming the
// first bad value's index and what it was for (`what`), and returns false.
bool finite_or_refuse(const double* values, int n, const std::string& what);
