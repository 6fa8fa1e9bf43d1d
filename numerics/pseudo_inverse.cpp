/*
 * Decomposes a = U S V^T and multiplies back V S+ U^T, where S+ inverts the singular values above
 * the cut-off. GSL failures are read from the pending-error record after the call.
 */
#include "numerics/pseudo_inverse.h"

#include "numerics/failure_line.h"
#include "numerics/finite_matrix.h"
#include "numerics/gsl_errors.h"

#include <gsl/gsl_blas.h>
#include <gsl/gsl_linalg.h>

#include <cmath>
#include <cstdio>

matrix_owner pseudo_inverse(const gsl_matrix* a) {
  const std::size_t m = a->size1, n = a->size2;
  if (m < n) {
    std::printf("WARNING: Zly rozmer matice. \n");
    return nullptr;
  }
  if (!finite_matrix_or_say(a, "pseudo-inverse")) return nullptr;

  // The decomposition overwrites its input with U, so it works on a copy.
  matrix_owner u = copy_matrix(a);
  vector_owner s = make_vector(n);
  matrix_owner v = make_matrix(n, n);
  {
    vector_owner work = make_vector(n);
    // Clears older errors, which would otherwise be blamed on this decomposition.
    gsl_errors_clear();
    gsl_linalg_SV_decomp(u.get(), v.get(), s.get(), work.get());
    if (gsl_errors_pending()) {
      failure_line("ERROR: pseudo-inverse: singular value decomposition of a %zu x %zu matrix failed: %s\n", m, n,
                   gsl_errors_message().c_str());
      gsl_errors_clear();
      return nullptr;
    }
  }

  // GSL sorts singular values in descending order, so element 0 is the largest. With m = 1024 the
  // cut-off is S[0] * 2^-43.
  const double tolerance = at(s.get(), 0) * std::pow(2.0, -53.0) * static_cast<double>(m);
  matrix_owner sigma_plus = make_matrix(n, n);
  for (std::size_t i = 0; i < n; ++i)
    if (at(s.get(), i) > tolerance) at(sigma_plus.get(), i, i) = 1.0 / at(s.get(), i);

  matrix_owner t = make_matrix(n, m);
  gsl_blas_dgemm(CblasNoTrans, CblasTrans, 1.0, sigma_plus.get(), u.get(), 0.0, t.get());
  matrix_owner result = make_matrix(n, m);
  gsl_blas_dgemm(CblasNoTrans, CblasNoTrans, 1.0, v.get(), t.get(), 0.0, result.get());
  return result;
}
