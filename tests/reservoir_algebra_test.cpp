/*
 * Checks the matrix routines behind the reservoir: pseudo-inverse, the solve built on it, spectral
 * radius, random matrices and the reservoir itself. Results are mostly held to mathematical
 * properties or to small cases worked by hand. Where random numbers matter, a test seeds the
 * source, notes the draws, seeds it again and lets the routine consume the same ones, so the order
 * and number of draws are part of what is fixed. Refusals are read from captured standard output,
 * and each capture must be ended by fetching its text before the next begins.
 */
#include "numerics/pseudo_inverse.h"
#include "numerics/pseudo_inverse_solve.h"
#include "numerics/random_matrix.h"
#include "numerics/random_source.h"
#include "numerics/reservoir_matrix.h"
#include "numerics/spectral_radius.h"
#include "tests/test_support.h"

#include <gsl/gsl_blas.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

// Returns a * b in a new matrix that the caller owns. The factor 0.0 makes dgemm overwrite the
// target instead of adding to it. The columns of a must equal the rows of b.
matrix_owner product(const gsl_matrix* a, const gsl_matrix* b) {
  matrix_owner c = make_matrix(a->size1, b->size2);
  gsl_blas_dgemm(CblasNoTrans, CblasNoTrans, 1.0, a, b, 0.0, c.get());
  return c;
}

std::size_t non_zero_cells(const gsl_matrix* m) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < m->size1; ++i)
    for (std::size_t j = 0; j < m->size2; ++j) count += at(m, i, j) != 0.0;
  return count;
}

// The four Moore-Penrose conditions, on square, tall and rank-deficient matrices.
TEST(PseudoInverse, SatisfiesTheMoorePenroseConditions) {
  random_source random;
  struct { const char* name; matrix_owner a; } cases[] = {
      {"square invertible", matrix_of(3, 3, {2, 1, 0, 1, 3, 1, 0, 1, 4})},
      {"tall full rank", matrix_of(3, 2, {1, 2, 3, 4, 5, 7})},
      {"tall rank one", matrix_of(4, 2, {1, 2, 2, 4, -1, -2, 3, 6})},
      {"random 40 x 7", random_matrix(random, 40, 7, 1.0)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    matrix_owner p = pseudo_inverse(c.a.get());
    ASSERT_TRUE(p);
    ASSERT_EQ(p->size1, c.a->size2);
    ASSERT_EQ(p->size2, c.a->size1);
    // For an m x n matrix A with inverse P, AP is m x m and PA is n x n. The checks below are APA
    // = A, PAP = P, and that AP and PA are symmetric. Just one matrix meets all four, so no stored
    // result is needed, even at rank one.
    matrix_owner ap = product(c.a.get(), p.get()), pa = product(p.get(), c.a.get());
    EXPECT_LT(max_difference(product(ap.get(), c.a.get()).get(), c.a.get()), 1e-12);
    EXPECT_LT(max_difference(product(pa.get(), p.get()).get(), p.get()), 1e-12);
    matrix_owner apt = make_matrix(ap->size2, ap->size1), pat = make_matrix(pa->size2, pa->size1);
    gsl_matrix_transpose_memcpy(apt.get(), ap.get());
    gsl_matrix_transpose_memcpy(pat.get(), pa.get());
    EXPECT_LT(max_difference(ap.get(), apt.get()), 1e-12);
    EXPECT_LT(max_difference(pa.get(), pat.get()), 1e-12);
  }
  // Full column rank: pinv(A) A is the identity.
  matrix_owner tall = matrix_of(3, 2, {1, 2, 3, 4, 5, 7});
  matrix_owner identity = matrix_of(2, 2, {1, 0, 0, 1});
  // The identity appears on this side alone: A pinv(A) is 3 x 3 but has rank 2.
  EXPECT_LT(max_difference(product(pseudo_inverse(tall.get()).get(), tall.get()).get(), identity.get()), 1e-13);
}

TEST(PseudoInverse, SingularValuesAtTheToleranceCountAsZero) {
  // Singular values 1 and 1e-17; the cut-off is 3 * 2^-53, about 3.3e-16.
  matrix_owner a = matrix_of(3, 2, {1, 0, 0, 1e-17, 0, 0});
  matrix_owner p = pseudo_inverse(a.get());
  ASSERT_TRUE(p);
  // The tiny singular value must give 0 at (1, 1); inverting it would put 1e17 there.
  matrix_owner expected = matrix_of(2, 3, {1, 0, 0, 0, 0, 0});
  EXPECT_LT(max_difference(p.get(), expected.get()), 1e-15);
  // Well above the cut-off it is inverted.
  matrix_owner b = matrix_of(3, 2, {1, 0, 0, 1e-10, 0, 0});
  EXPECT_NEAR(gsl_matrix_get(pseudo_inverse(b.get()).get(), 1, 1), 1e10, 1e-3);
}

TEST(PseudoInverse, RefusesWideAndNonFiniteMatrices) {
  matrix_owner wide = make_matrix(2, 3);
  testing::internal::CaptureStdout();
  // A refusal returns an empty owner. The warning is compared exactly, with its space before the
  // line end.
  EXPECT_FALSE(pseudo_inverse(wide.get()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: Zly rozmer matice. \n");

  matrix_owner bad = matrix_of(3, 2, {1, 0, 0, std::numeric_limits<double>::quiet_NaN(), 0, 0});
  testing::internal::CaptureStdout();
  EXPECT_FALSE(pseudo_inverse(bad.get()));
  const std::string out = testing::internal::GetCapturedStdout();
  // rfind with position 0 returns 0 just when the text starts with the prefix, and one line end
  // means one message.
  EXPECT_EQ(out.rfind("ERROR: ", 0), 0u) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

// The QR-reduced solve gives b * pinv(a)^T as the literal pseudo-inverse does,
// also when a is rank deficient.
TEST(PseudoInverseSolve, AgreesWithThePseudoInverse) {
  random_source random;
  random.seed(5);
  matrix_owner full = random_matrix(random, 60, 8, 1.0);
  matrix_owner deficient = random_matrix(random, 30, 6, 1.0);
  // Column 5 becomes twice column 1, so the columns are dependent and the solve must drop a
  // direction as the pseudo-inverse does.
  for (std::size_t i = 0; i < 30; ++i) at(deficient.get(), i, 5) = 2 * at(deficient.get(), i, 1);  // rank 5
  for (const gsl_matrix* a : {full.get(), deficient.get()}) {
    matrix_owner b = random_matrix(random, 3, a->size1, 1.0);
    matrix_owner p = pseudo_inverse(a);
    matrix_owner expected = make_matrix(3, a->size2);
    // b is 3 x m and p is n x m, so p goes in transposed and the result is 3 x n.
    gsl_blas_dgemm(CblasNoTrans, CblasTrans, 1.0, b.get(), p.get(), 0.0, expected.get());
    matrix_owner x = make_matrix(3, a->size2);
    ASSERT_TRUE(pseudo_inverse_solve(a, b.get(), x.get()));
    EXPECT_LT(max_difference(x.get(), expected.get()), 1e-10);
  }
  // The three shapes fit each other, which leaves the wide matrix as the reason to refuse. The
  // sevens in x show that a refused solve leaves its output alone.
  matrix_owner wide = make_matrix(2, 3), b = make_matrix(1, 2), x = matrix_of(1, 3, {7, 7, 7});
  testing::internal::CaptureStdout();
  EXPECT_FALSE(pseudo_inverse_solve(wide.get(), b.get(), x.get()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: Zly rozmer matice. \n");
  EXPECT_EQ(gsl_matrix_get(x.get(), 0, 2), 7.0);
}

TEST(SpectralRadius, LargestModulusAndTheNonSquareWarning) {
  matrix_owner rotation = matrix_of(2, 2, {0, -1, 1, 0});  // eigenvalues +i and -i
  // Both eigenvalues have real part 0, so the modulus has to include the imaginary part; in the
  // next matrix the largest modulus belongs to the negative eigenvalue -3.
  EXPECT_NEAR(getAbsMaxEig(rotation.get()), 1.0, 1e-14);
  matrix_owner mixed = matrix_of(2, 2, {-3, 0, 0, 2});
  EXPECT_NEAR(getAbsMaxEig(mixed.get()), 3.0, 1e-14);

  matrix_owner wide = make_matrix(2, 3);
  testing::internal::CaptureStdout();
  // A refusal returns 0, which is also a valid radius, so the printed message is what tells them
  // apart.
  EXPECT_EQ(getAbsMaxEig(wide.get()), 0.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: Non-square matrix in getAbsMaxEig");

  matrix_owner bad = matrix_of(2, 2, {1, std::numeric_limits<double>::infinity(), 0, 1});
  testing::internal::CaptureStdout();
  EXPECT_EQ(getAbsMaxEig(bad.get()), 0.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("ERROR: spectral radius", 0), 0u);
}

// Every solver refuses a matrix holding NaN or infinity before it starts, in
// one line naming itself and the first bad element in row order.
TEST(NonFiniteMatrix, EverySolverRefusesItInOneLine) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // Row order meets the infinity at (1, 1) first; going down the columns would meet the NaN at (2,
  // 0) first. The expected line therefore fixes the order of the search too.
  matrix_owner tall = matrix_of(3, 2, {1, 2, 3, inf, nan, 6});
  matrix_owner square = matrix_of(2, 2, {1, 0, -inf, 1});
  matrix_owner b = make_matrix(1, 3), x = make_matrix(1, 2);
  double radius = 0.0;
  struct {
    const char* name;
    std::function<bool()> refused;
    std::string line;
  } cases[] = {
      {"pseudo_inverse", [&] { return !pseudo_inverse(tall.get()); },
       "ERROR: pseudo-inverse: element (1, 1) of the 3 x 2 matrix is not a finite number\n"},
      {"pseudo_inverse_solve", [&] { return !pseudo_inverse_solve(tall.get(), b.get(), x.get()); },
       "ERROR: pseudo-inverse: element (1, 1) of the 3 x 2 matrix is not a finite number\n"},
      {"spectral_radius_of", [&] { return !spectral_radius_of(square.get(), radius); },
       "ERROR: spectral radius: element (1, 0) of the 2 x 2 matrix is not a finite number\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(c.refused());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
  }
}

TEST(RandomMatrix, TakesOneDrawPerEntryRowByRowEvenAtScaleZero) {
  random_source random;
  random.seed(42);
  // Twelve draws for the 3 x 4 cells and one more to show where the sequence stands afterwards.
  int draws[13];
  for (int& d : draws) d = random.draw();

  random.seed(42);
  matrix_owner zero = random_matrix(random, 3, 4, 0.0);
  EXPECT_EQ(non_zero_cells(zero.get()), 0u);
  // Scale 0 must still use up twelve draws, so that what is drawn later does not depend on the
  // scale.
  EXPECT_EQ(random.draw(), draws[12]);

  random.seed(42);
  matrix_owner m = random_matrix(random, 3, 4, 0.5);
  // Cell k lies in row k / 4 and column k % 4. At scale 0.5 a draw of 0 gives -0.5 and one of
  // 32767 gives 0.5.
  for (int k = 0; k < 12; ++k)
    EXPECT_EQ(gsl_matrix_get(m.get(), k / 4, k % 4), (draws[k] / 32767.0 - 0.5) * 0.5 * 2) << k;
}

TEST(Reservoir, CellCountAndSpectralRadiusAfterScaling) {
  random_source random;
  // The cell count is n * n * connectivity: 400 * 0.2 = 80 for the first case. The last asks for
  // 150 cells and is held to the 100 there are.
  struct { int n; double connectivity, radius; std::size_t cells; } cases[] = {
      {20, 0.2, 0.97, 80}, {50, 0.2, 0.907, 500}, {100, 0.2, 0.009755, 2000}, {10, 1.5, 0.9, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    random.seed(3);
    matrix_owner w = make_reservoir(random, c.n, c.connectivity, c.radius);
    ASSERT_TRUE(w);
    EXPECT_EQ(non_zero_cells(w.get()), c.cells);
    // The tolerance grows with the size and the radius, as rounding errors do.
    EXPECT_NEAR(getAbsMaxEig(w.get()), c.radius, 1e-12 * c.radius * c.n);
  }
}

TEST(Reservoir, FirstCellComesFromTheFirstThreeDrawsAndASeedFixesTheMatrix) {
  random_source random;
  random.seed(9);
  // The three draws are, in turn, the cell's row, its column and its value.
  const int r1 = random.draw(), r2 = random.draw(), r3 = random.draw();
  random.seed(9);
  matrix_owner unscaled_pattern = make_reservoir(random, 7, 0.02, 1.0);  // ceil(49 * 0.02) = 1 cell
  ASSERT_TRUE(unscaled_pattern);
  EXPECT_EQ(non_zero_cells(unscaled_pattern.get()), 1u);
  // One cell on the diagonal has radius |value|; elsewhere the matrix is
  // nilpotent and stays unscaled. Either way the cell's place is fixed.
  EXPECT_NE(gsl_matrix_get(unscaled_pattern.get(), r1 % 7, r2 % 7), 0.0);
  // On the diagonal the cell is scaled to modulus 1, so its drawn value can be compared just when
  // it lies elsewhere.
  if (r1 % 7 != r2 % 7) {
    EXPECT_EQ(gsl_matrix_get(unscaled_pattern.get(), r1 % 7, r2 % 7), r3 / 32767.0 - 0.5);
  }

  random.seed(1234);
  matrix_owner a = make_reservoir(random, 30, 0.2, 0.9);
  const int after_a = random.draw();
  random.seed(1234);
  matrix_owner b = make_reservoir(random, 30, 0.2, 0.9);
  // Equal next draws show that both builds left the source at the same point, besides giving equal
  // matrices.
  EXPECT_EQ(random.draw(), after_a);
  EXPECT_EQ(max_difference(a.get(), b.get()), 0.0);
}

// Connectivity 0 and a strictly triangular (nilpotent) pattern both have
// spectral radius 0: the reservoir is reported and left unscaled.
TEST(Reservoir, ZeroSpectralRadiusIsReportedAndLeftUnscaled) {
  random_source random;
  testing::internal::CaptureStdout();
  matrix_owner empty = make_reservoir(random, 5, 0.0, 0.9);
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(empty);
  EXPECT_EQ(non_zero_cells(empty.get()), 0u);
  EXPECT_EQ(out, "WARNING: reservoir of 5 units at connectivity 0 has spectral radius 0; left unscaled\n");

  // Find a seed whose single cell lands off the diagonal: nilpotent.
  std::uint32_t seed = 0;
  // Relies on row and column being the first two draws, as the test above fixes. The search uses
  // up draws, so the source is seeded again before the reservoir is built.
  for (;; ++seed) {
    random.seed(seed);
    const int r1 = random.draw(), r2 = random.draw();
    if (r1 % 4 != r2 % 4) break;
  }
  random.seed(seed);
  testing::internal::CaptureStdout();
  matrix_owner nilpotent = make_reservoir(random, 4, 0.0625, 0.9);  // one cell of 16
  out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(nilpotent);
  EXPECT_EQ(non_zero_cells(nilpotent.get()), 1u);
  EXPECT_NE(out.find("spectral radius 0; left unscaled"), std::string::npos) << out;
  double cell = 0;
  // With one non-zero cell the sum is that cell's modulus, and a drawn value lies within 0.5 of
  // zero; dividing by a radius of 0 would have made it infinite.
  for (std::size_t i = 0; i < 16; ++i) cell += std::fabs(nilpotent->data[i]);
  EXPECT_LE(cell, 0.5);  // as drawn, not blown up
}

}  // namespace
