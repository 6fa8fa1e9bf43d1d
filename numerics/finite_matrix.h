// The guard of the solvers: GSL's decompositions do not converge on NaN or
// infinity, so a matrix holding one is refused plainly before they start.
#pragma once

#include <gsl/gsl_matrix.h>

// True when every element of a is finite. Otherwise prints one line, "ERROR:
// <who>: element (i, j) of the m x n matrix is not a finite number", for the
// first bad element in row order, and returns false.
bool finite_matrix_or_say(const gsl_matrix* a, const char* who);
