/*
 * Pins down the tanh and logistic activation functions: their values, derivatives and inverses,
 * what they do with input out of range, and how they are applied to vectors, matrices and views.
 * Results that must match to the last bit are compared exactly, the others within a small
 * tolerance. Matrices are written row by row.
 */
#include "nets/activ_function.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(ActivFunction, ValuesDerivativesAndInverses) {
  const activ_function_tanh th;
  const activ_function_logistic lg;
  // The derivative takes the function's output, not its argument: tanh gives 1 - y * y, so -1
  // gives 0, and the logistic gives y * (1 - y), so 0.5 gives 0.25 and -1 gives -2.
  struct { const activ_function* f; const char* op; double arg, expected; } cases[] = {
      {&th, "value", 0.0, 0.0},          {&th, "derivative", 0.0, 1.0},      {&th, "derivative", -1.0, 0.0},
      {&th, "value", 0.5, std::tanh(0.5)}, {&th, "inverse", 0.5, 0.5493061443340549},
      {&th, "inverse", -0.5, -0.5493061443340549},
      {&lg, "value", 0.0, 0.5},          {&lg, "derivative", 0.5, 0.25},     {&lg, "derivative", -1.0, -2.0},
      {&lg, "inverse", 0.5, 0.0},        {&lg, "value", 2.0, 0.8807970779778823},
  };
  for (const auto& c : cases) {
    const std::string op = c.op;
    const double got = op == "value" ? c.f->value(c.arg) : op == "inverse" ? c.f->inverse(c.arg) : c.f->derivative(c.arg);
    EXPECT_NEAR(got, c.expected, 1e-15) << op << "(" << c.arg << ")";
  }
  // The logistic is formed through pow(e, -x), bit for bit.
  for (double x : {-3.7, -0.1, 0.3, 1.0, 12.5})
    EXPECT_EQ(lg.value(x), 1.0 / (std::pow(std::exp(1.0), -x) + 1.0)) << x;
  // No range test on the logistic inverse: the C library's infinities.
  EXPECT_EQ(lg.inverse(1.0), std::numeric_limits<double>::infinity());
  EXPECT_EQ(lg.inverse(0.0), -std::numeric_limits<double>::infinity());
}

TEST(ActivFunction, TangentInverseWarnsOutsideTheOpenInterval) {
  const activ_function_tanh th;
  // NaN is listed because it fails every ordered comparison, so a range test looking only for y <=
  // -1 or y >= 1 would let it through.
  for (double y : {1.0, -1.0, 1.5, std::numeric_limits<double>::quiet_NaN()}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(th.inverse(y), 0.0) << y;
    // The whole output is compared, so the warning must come exactly once per call and without a
    // line break.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: Invalid input value in activation function") << y;
  }
}

// Adds one, so the number of applications shows in every element.
class add_one final : public activ_function {
 public:
  double value(double x) const override { return x + 1.0; }
  double inverse(double y) const override { return y - 1.0; }
  double derivative(double) const override { return 1.0; }
};

TEST(ActivFunction, ApplyTouchesEveryElementOnceAndOnlyTheViewedOnes) {
  const add_one f;
  matrix_owner m = matrix_of(3, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  gsl_matrix_view inner = gsl_matrix_submatrix(m.get(), 1, 1, 2, 2);
  f.apply_to_matrix(&inner.matrix);
  f.apply_to_matrix(m.get());
  // The inner view covers rows 1 and 2 of columns 1 and 2, so 5, 6, 9 and 10 grow by two and the
  // rest by one.
  const double expected[] = {1, 2, 3, 4, 5, 7, 8, 8, 9, 11, 12, 12};
  for (std::size_t k = 0; k < 12; ++k) EXPECT_EQ(gsl_matrix_get(m.get(), k / 4, k % 4), expected[k]) << k;

  gsl_vector_view second_column = gsl_matrix_column(m.get(), 1);  // strided
  f.apply_to_vector(&second_column.vector);
  EXPECT_EQ(gsl_matrix_get(m.get(), 0, 1), 3.0);
  // Going from 11 to 12 shows the stride was followed; stepping through adjacent memory would have
  // stayed in row 0.
  EXPECT_EQ(gsl_matrix_get(m.get(), 2, 1), 12.0);
  EXPECT_EQ(gsl_matrix_get(m.get(), 2, 2), 12.0);
}

TEST(ActivFunction, SoftmaxNormalisesEachColumnAlikeForEveryKind) {
  const activ_function_tanh th;
  const activ_function_logistic lg;
  vector_owner v = make_vector(3);
  // Three zeros have equal exponentials, so each share is one third.
  th.softmax_vector(v.get());
  for (std::size_t i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(gsl_vector_get(v.get(), i), 1.0 / 3.0);

  matrix_owner a = matrix_of(2, 2, {1.0, -2.0, 3.0, 0.5});
  // Softmax works in place, so the second kind needs its own copy of the input.
  matrix_owner b = copy_matrix(a.get());
  th.softmax_columns(a.get());
  lg.softmax_columns(b.get());
  // An exact comparison: the result must not depend on which function the object stands for.
  EXPECT_TRUE(gsl_matrix_equal(a.get(), b.get()));
  const double e1 = std::exp(1.0), e3 = std::exp(3.0), em2 = std::exp(-2.0), eh = std::exp(0.5);
  // The sum runs down the column, over 1 and 3; normalising along the row would pair 1 with -2.
  EXPECT_DOUBLE_EQ(gsl_matrix_get(a.get(), 0, 0), e1 / (e1 + e3));
  EXPECT_DOUBLE_EQ(gsl_matrix_get(a.get(), 1, 0), e3 / (e1 + e3));
  EXPECT_DOUBLE_EQ(gsl_matrix_get(a.get(), 0, 1), em2 / (em2 + eh));
  EXPECT_DOUBLE_EQ(gsl_matrix_get(a.get(), 1, 1), eh / (em2 + eh));
}

}  // namespace
