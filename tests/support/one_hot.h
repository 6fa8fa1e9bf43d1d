// Matrices of one-hot columns, as the data sets' class matrices are.
#pragma once

#include "numerics/gsl_owners.h"
#include "numerics/random_source.h"

#include <cstddef>

// Each column's class drawn from the program's random source.
matrix_owner one_hot(random_source& random, std::size_t rows, std::size_t cols);

// Column j of class (7 j + salt) mod rows, without the random source.
matrix_owner one_hot(std::size_t rows, std::size_t cols, unsigned salt);
