// Moore-Penrose pseudo-inverse by singular value decomposition; it solves
// the output weights of the echo state network.
#pragma once

#include "numerics/gsl_owners.h"

// The n x m pseudo-inverse of the m x n matrix a (m >= n). Singular values at
// or below S[0] * 2^-53 * m count as zero. For m < n prints
// "WARNING: Zly rozmer matice. \n" and returns null; a matrix holding a
// value that is not finite, or a failed decomposition, gives one error line
// and null. a is left unchanged.
matrix_owner pseudo_inverse(const gsl_matrix* a);
