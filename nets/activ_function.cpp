/*
 * Maps net inputs to activations, one number at a time or over a whole GSL matrix or vector in
 * place. Elements are addressed through tda and stride, so views work as well as owned storage.
 * The softmax pair uses plain exponentials and never calls value().
 */
#include "nets/activ_function.h"

#include <cmath>
#include <cstdio>

void activ_function::apply_to_matrix(gsl_matrix* m) const {
  for (std::size_t i = 0; i < m->size1; ++i) {
    double* row = m->data + i * m->tda;
    for (std::size_t j = 0; j < m->size2; ++j) row[j] = value(row[j]);
  }
}

void activ_function::apply_to_vector(gsl_vector* v) const {
  for (std::size_t i = 0; i < v->size; ++i) {
    double& e = v->data[i * v->stride];
    e = value(e);
  }
}

void activ_function::softmax_columns(gsl_matrix* m) const {
  for (std::size_t j = 0; j < m->size2; ++j) {
    double sum = 0.0;
    // The sum must be complete before the column is overwritten, since it needs the original
    // inputs.
    for (std::size_t i = 0; i < m->size1; ++i) sum += std::exp(m->data[i * m->tda + j]);
    for (std::size_t i = 0; i < m->size1; ++i) {
      double& e = m->data[i * m->tda + j];
      e = std::exp(e) / sum;
    }
  }
}

void activ_function::softmax_vector(gsl_vector* v) const {
  double sum = 0.0;
  for (std::size_t i = 0; i < v->size; ++i) sum += std::exp(v->data[i * v->stride]);
  for (std::size_t i = 0; i < v->size; ++i) {
    double& e = v->data[i * v->stride];
    e = std::exp(e) / sum;
  }
}

double activ_function_tanh::value(double x) const { return tanh_value(x); }

double activ_function_tanh::inverse(double y) const {
  // NaN fails this test too. For y = 0.5 the result is 0.5 * ln 3, about 0.549.
  if (std::fabs(y) < 1.0) return 0.5 * std::log((y + 1.0) / (1.0 - y));
  std::printf("WARNING: Invalid input value in activation function");
  return 0.0;
}

double activ_function_logistic::value(double x) const { return logistic_value(x); }

double activ_function_logistic::inverse(double y) const { return std::log(y) - std::log(1.0 - y); }
