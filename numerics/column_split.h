// Shuffling and splitting data sets held one pattern per column.
#pragma once

#include "numerics/gsl_owners.h"

// Rearranges the columns of a and b in place by the same permutation. The
// permutation comes from a fresh Mersenne-Twister with GSL's default seed on
// every call, so it repeats from run to run and ignores the program's seed.
void shuffle_columns(gsl_matrix* a, gsl_matrix* b);

// Copies the first k = (size_t)(train_fraction * columns) columns of inputs
// and desired into the training matrices and the rest into the test
// matrices, in order. Prints one error line and returns false (leaving the
// outputs empty) unless 0 < k < columns and desired has at least as many
// columns as inputs.
bool split_columns(const gsl_matrix* inputs, const gsl_matrix* desired, matrix_owner& train_in,
                   matrix_owner& train_des, matrix_owner& test_in, matrix_owner& test_des,
                   double train_fraction);
