// Reading the codes that scenes and actions are described by.
#pragma once

#include <gsl/gsl_vector.h>

// The table location a location vector marks: 2 if element 2 equals 1, else
// 1 if element 1 equals 1, else 0 (the highest marked index wins; a missing
// vector or element counts as unmarked).
int location_index(const gsl_vector* location);

// A stored shape or colour code taken as an integer (truncated toward zero);
// -1 for a value that is not a finite number in int range, so that it matches
// no code.
int scene_code(double value);
