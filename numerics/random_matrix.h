// Uniform random weight matrices drawn from the program's random source.
#pragma once

#include "numerics/gsl_owners.h"
#include "numerics/random_source.h"

// A rows x cols matrix whose entry (i, j), drawn row by row, is
// (r / 32767.0 - 0.5) * scale * 2 for one draw r each; a scale of 0 still
// takes rows * cols draws. Null after one error line when a size is below 1.
matrix_owner random_matrix(random_source& random, int rows, int cols, double scale);
