// Activation functions of the perceptron layers, and the whole-layer
// operations built on them (element-wise application and softmax).
#pragma once

#include <gsl/gsl_matrix.h>
#include <gsl/gsl_vector.h>

#include <cmath>

class activ_function {
 public:
  virtual ~activ_function() = default;

  // f(x) for a unit whose net input is x.
  virtual double value(double x) const = 0;
  // The net input x for which f(x) = y.
  virtual double inverse(double y) const = 0;
  // f' at the point whose activation is y, expressed through y itself.
  virtual double derivative(double y) const = 0;

  // Every element e becomes value(e), row by row.
  void apply_to_matrix(gsl_matrix* m) const;
  // Every element e becomes value(e), in index order.
  void apply_to_vector(gsl_vector* v) const;
  // Each column becomes exp(x_j) / sum_k exp(x_k); the same for every kind.
  void softmax_columns(gsl_matrix* m) const;
  void softmax_vector(gsl_vector* v) const;
};

class activ_function_tanh final : public activ_function {
 public:
  double value(double x) const override;
  // Prints "WARNING: Invalid input value in activation function" (no line
  // end) and gives 0 unless |y| < 1.
  double inverse(double y) const override;
  double derivative(double y) const override { return 1.0 - y * y; }
};

class activ_function_logistic final : public activ_function {
 public:
  double value(double x) const override;
  // ln y - ln(1 - y), without a range test.
  double inverse(double y) const override;
  double derivative(double y) const override { return y * (1.0 - y); }
};

// The functions themselves, inline for the network's hot loops (the classes
// are final, so these give exactly the virtual results without the call).
inline double tanh_value(double x) { return std::tanh(x); }

// e = exp(1) as the C library computes it; the logistic is formed as
// 1 / (pow(e, -x) + 1), the form the stored networks were trained with.
inline const double activ_euler = std::exp(1.0);
inline double logistic_value(double x) { return 1.0 / (std::pow(activ_euler, -x) + 1.0); }
