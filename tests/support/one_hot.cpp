/*
 * Puts a single 1 in each column; rows must not be 0, as both take a remainder by it.
 */
#include "tests/support/one_hot.h"

#include "numerics/random_source.h"

matrix_owner one_hot(random_source& random, std::size_t rows, std::size_t cols) {
  matrix_owner d = make_matrix(rows, cols);
  for (std::size_t j = 0; j < cols; ++j) at(d.get(), random.draw() % rows, j) = 1.0;
  return d;
}

matrix_owner one_hot(std::size_t rows, std::size_t cols, unsigned salt) {
  matrix_owner m = make_matrix(rows, cols);
  // With 3 rows and salt 1, columns 0, 1, 2 get rows 1, 2, 0.
  for (std::size_t j = 0; j < cols; ++j) gsl_matrix_set(m.get(), (j * 7 + salt) % rows, j, 1.0);
  return m;
}
