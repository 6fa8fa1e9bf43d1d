// The product b * transpose(pinv(a)) without forming the pseudo-inverse:
// how the echo state network solves its output weights from a long state
// record.
#pragma once

#include "numerics/gsl_owners.h"

// Sets x (L x n) = b (L x m) * transpose(pinv(a)) for a of m x n, m >= n,
// with the rank cut-off of pseudo_inverse (singular values at or below
// S[0] * 2^-53 * m count as zero). a is first reduced by a QR decomposition
// to its n x n triangle, whose singular value decomposition has the same
// singular values, so the work grows with m only linearly; the result equals
// b * transpose(pseudo_inverse(a)) to rounding. For m < n prints
// "WARNING: Zly rozmer matice. \n"; a value that is not finite or a failed
// decomposition gives one error line. On failure x is unchanged and the
// result is false.
bool pseudo_inverse_solve(const gsl_matrix* a, const gsl_matrix* b, gsl_matrix* x);
