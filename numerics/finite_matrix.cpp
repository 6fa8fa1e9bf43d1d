/*
 * Tests the elements one by one and stops at the first NaN or infinity, which failure_line also
 * keeps as the reason.
 */
#include "numerics/finite_matrix.h"

#include "numerics/failure_line.h"
#include "numerics/gsl_owners.h"

#include <cmath>

bool finite_matrix_or_say(const gsl_matrix* a, const char* who) {
  const std::size_t m = a->size1, n = a->size2;
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = 0; j < n; ++j)
      if (!std::isfinite(at(a, i, j))) {
        failure_line("ERROR: %s: element (%zu, %zu) of the %zu x %zu matrix is not a finite number\n", who, i, j, m,
                     n);
        return false;
      }
  // A matrix without elements passes too.
  return true;
}
