// The sparse random recurrent weights of an echo state network.
#pragma once

#include "numerics/gsl_owners.h"
#include "numerics/random_source.h"

// An N x N matrix with ceil(N*N * min(connectivity, 1)) distinct non-zero
// cells in [-0.5, 0.5], scaled to the spectral radius asked for. Cells are
// placed by draws r1, r2 (row r1 mod N, column r2 mod N) and, for an empty
// cell only, its value r3 / 32767.0 - 0.5.
//
// A pattern whose spectral radius comes out 0 (connectivity 0, a nilpotent
// pattern) cannot be scaled: one warning line says so and the matrix is
// returned unscaled; drawing again would never end for connectivity 0.
// Null after one error line when N is below 1 or the eigen solver fails.
matrix_owner make_reservoir(random_source& random, int N, double connectivity, double spectral_radius);
