/*
 * Runs GSL's eigen solver on a copy of the matrix, sorts the eigenvalues by modulus and reads the
 * first. Solver failure is taken from the shared gsl_errors state, not from a return value, so
 * that state is cleared before the solver runs and tested straight after it.
 */
#include "numerics/spectral_radius.h"

#include "numerics/failure_line.h"
#include "numerics/finite_matrix.h"
#include "numerics/gsl_errors.h"
#include "numerics/gsl_owners.h"

#include <gsl/gsl_complex_math.h>
#include <gsl/gsl_eigen.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {
// Each GSL type has its own free function; these deleters let unique_ptr call it on every return
// path.
struct complex_vector_deleter {
  void operator()(gsl_vector_complex* v) const { gsl_vector_complex_free(v); }
};
struct complex_matrix_deleter {
  void operator()(gsl_matrix_complex* m) const { gsl_matrix_complex_free(m); }
};
struct workspace_deleter {
  void operator()(gsl_eigen_nonsymmv_workspace* w) const { gsl_eigen_nonsymmv_free(w); }
};
}  // namespace

bool spectral_radius_of(const gsl_matrix* a, double& radius) {
  const std::size_t n = a->size1;
  if (a->size2 != n) {
    std::printf("WARNING: Non-square matrix in getAbsMaxEig");
    return false;
  }
  if (!finite_matrix_or_say(a, "spectral radius")) return false;

  matrix_owner copy = copy_matrix(a);  // the solver destroys its input
  std::unique_ptr<gsl_vector_complex, complex_vector_deleter> values(gsl_vector_complex_alloc(n));
  std::unique_ptr<gsl_matrix_complex, complex_matrix_deleter> vectors(gsl_matrix_complex_alloc(n, n));
  // An error left by an earlier GSL call would otherwise be reported as this solver's.
  gsl_errors_clear();
  {
    std::unique_ptr<gsl_eigen_nonsymmv_workspace, workspace_deleter> work(gsl_eigen_nonsymmv_alloc(n));
    gsl_eigen_nonsymmv(copy.get(), values.get(), vectors.get(), work.get());
  }
  if (gsl_errors_pending()) {
    failure_line("ERROR: spectral radius: eigen solver failed on a %zu x %zu matrix: %s\n", n, n,
                 gsl_errors_message().c_str());
    gsl_errors_clear();
    return false;
  }
  // Eigenvalues 1, -3 and 2 are reordered to -3, 2, 1, so element 0 gives radius 3.
  gsl_eigen_nonsymmv_sort(values.get(), vectors.get(), GSL_EIGEN_SORT_ABS_DESC);
  radius = gsl_complex_abs(gsl_vector_complex_get(values.get(), 0));
  return true;
}

double getAbsMaxEig(const gsl_matrix* a) {
  double radius = 0.0;
  // A 0 can also be a true radius; spectral_radius_of tells the two apart.
  return spectral_radius_of(a, radius) ? radius : 0.0;
}
