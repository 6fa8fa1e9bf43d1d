/*
 * Solves for x in two reductions: QR shrinks the m x n matrix to an n x n triangle, and the
 * singular value decomposition then runs on that triangle alone. b goes through the same Q^T, so Q
 * is not formed. Each GSL stage is followed by gsl_failed, which prints and clears a pending
 * error.
 */
#include "numerics/pseudo_inverse_solve.h"

#include "numerics/failure_line.h"
#include "numerics/finite_matrix.h"
#include "numerics/gsl_errors.h"

#include <gsl/gsl_blas.h>
#include <gsl/gsl_linalg.h>

#include <cmath>
#include <cstdio>

namespace {
bool gsl_failed(const char* what, std::size_t m, std::size_t n) {
  if (!gsl_errors_pending()) return false;
  failure_line("ERROR: pseudo-inverse: %s of a %zu x %zu matrix failed: %s\n", what, m, n,
               gsl_errors_message().c_str());
  gsl_errors_clear();
  return true;
}
}  // namespace

bool pseudo_inverse_solve(const gsl_matrix* a, const gsl_matrix* b, gsl_matrix* x) {
  const std::size_t m = a->size1, n = a->size2, L = b->size1;
  if (m < n) {
    std::printf("WARNING: Zly rozmer matice. \n");
    return false;
  }
  if (b->size2 != m || x->size1 != L || x->size2 != n) {
    failure_line("ERROR: pseudo-inverse: a %zu x %zu right-hand side and a %zu x %zu result do not fit a %zu x %zu "
                 "matrix\n",
                 b->size1, b->size2, x->size1, x->size2, m, n);
    return false;
  }
  if (!finite_matrix_or_say(a, "pseudo-inverse")) return false;

  // a = Q [R; 0]; R = U_r diag(S) V^T, so pinv(a)^T = Q1 U_r diag(S+) V^T and
  // x = (Q1^T b^T)^T U_r diag(S+) V^T.
  gsl_errors_clear();
  matrix_owner qr = copy_matrix(a);
  matrix_owner t = make_matrix(n, n);
  gsl_linalg_QR_decomp_r(qr.get(), t.get());
  if (gsl_failed("QR decomposition", m, n)) return false;

  // Q^T acts from the left on columns of length m, so b is transposed first; afterwards the top n
  // rows hold Q1^T b^T.
  matrix_owner bt = make_matrix(m, L);
  gsl_matrix_transpose_memcpy(bt.get(), b);
  {
    matrix_owner work = make_matrix(n, L);
    gsl_linalg_QR_QTmat_r(qr.get(), t.get(), bt.get(), work.get());
  }
  if (gsl_failed("QR decomposition", m, n)) return false;

  matrix_owner r = make_matrix(n, n);
  // Only the upper triangle is R; below the diagonal qr stores the Householder vectors.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i; j < n; ++j) at(r.get(), i, j) = at(qr.get(), i, j);
  vector_owner s = make_vector(n);
  matrix_owner v = make_matrix(n, n);
  {
    vector_owner work = make_vector(n);
    gsl_linalg_SV_decomp(r.get(), v.get(), s.get(), work.get());
  }
  if (gsl_failed("singular value decomposition", m, n)) return false;

  // Uses m, the row count of a, and not the n of the triangle, so the cut-off matches
  // pseudo_inverse.
  const double tolerance = at(s.get(), 0) * std::pow(2.0, -53.0) * static_cast<double>(m);
  gsl_matrix_const_view g = gsl_matrix_const_submatrix(bt.get(), 0, 0, n, L);
  matrix_owner c = make_matrix(L, n);
  // r now holds U_r, which the decomposition wrote over the triangle.
  gsl_blas_dgemm(CblasTrans, CblasNoTrans, 1.0, &g.matrix, r.get(), 0.0, c.get());
  // Scaling column j stands in for a product with diag(S+); a column at or below the cut-off
  // becomes zero.
  for (std::size_t j = 0; j < n; ++j) {
    const double sj = at(s.get(), j);
    const double inverse = sj > tolerance ? 1.0 / sj : 0.0;
    for (std::size_t i = 0; i < L; ++i) at(c.get(), i, j) *= inverse;
  }
  // First write to x, after the last failure check, so a failed call leaves it unchanged.
  gsl_blas_dgemm(CblasNoTrans, CblasTrans, 1.0, c.get(), v.get(), 0.0, x);
  return true;
}
