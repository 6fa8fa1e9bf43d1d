// Spectral radius of a square matrix: the largest modulus among its
// eigenvalues, from GSL's non-symmetric eigen solver.
#pragma once

#include <gsl/gsl_matrix.h>

// Sets radius and returns true; on a non-square matrix prints
// "WARNING: Non-square matrix in getAbsMaxEig" (no line end) and on a matrix
// holding a value that is not finite, or a failed eigen solver, one error
// line; then returns false and leaves radius unchanged.
bool spectral_radius_of(const gsl_matrix* a, double& radius);

// The spectral radius of a, or 0 after the message of spectral_radius_of.
double getAbsMaxEig(const gsl_matrix* a);
