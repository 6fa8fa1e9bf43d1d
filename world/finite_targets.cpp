/*
 * Scans arrays for NaN or infinity, so that a caller can refuse a whole set of values before using
 * it.
 */
#include "world/finite_targets.h"
#include "numerics/failure_line.h"

#include <cmath>
#include <cstdio>

int first_non_finite(const double* values, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(values[i])) return i;
  return -1;
}

bool finite_or_refuse(const double* values, int n, const std::string& what) {
  const int bad = first_non_finite(values, n);
  // An empty array passes too.
  if (bad < 0) return true;
  failure_line("ERROR: the world refuses %s: value %d is %g, not a finite number\n", what.c_str(), bad, values[bad]);
  return false;
}
