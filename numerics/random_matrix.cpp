/*
 * Fills a matrix from consecutive draws, so its contents depend on how many draws the source has
 * already made.
 */
#include "numerics/random_matrix.h"

#include "numerics/failure_line.h"
#include "numerics/random_source.h"

#include <cstdio>

matrix_owner random_matrix(random_source& random, int rows, int cols, double scale) {
  if (rows < 1 || cols < 1) {
    failure_line("ERROR: random matrix of %d x %d asked for; both sizes must be at least 1\n", rows, cols);
    return nullptr;
  }
  matrix_owner m = make_matrix(static_cast<std::size_t>(rows), static_cast<std::size_t>(cols));
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      const int r = random.draw();
      // A draw of 0 gives -scale and 32767 gives +scale, both ends included.
      at(m.get(), i, j) = (r / 32767.0 - 0.5) * scale * 2;
    }
  return m;
}
