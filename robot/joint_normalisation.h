// The right arm's joints (degrees) as the learner sees them: each joint's
// range mapped onto -1 .. 1. Only the first seven values of a vector are
// mapped.
#pragma once

#include <gsl/gsl_vector.h>

void joints_normalise(gsl_vector* v);
void joints_denormalise(gsl_vector* v);
