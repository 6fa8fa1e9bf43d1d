// Small owners for GSL objects so that an early return never leaks them.
#pragma once

#include <gsl/gsl_matrix.h>
#include <gsl/gsl_vector.h>

#include <cstddef>
#include <memory>

struct matrix_deleter {
  void operator()(gsl_matrix* m) const { if (m) gsl_matrix_free(m); }
};
struct vector_deleter {
  void operator()(gsl_vector* v) const { if (v) gsl_vector_free(v); }
};

using matrix_owner = std::unique_ptr<gsl_matrix, matrix_deleter>;
using vector_owner = std::unique_ptr<gsl_vector, vector_deleter>;

// A zero-filled rows x cols matrix.
inline matrix_owner make_matrix(std::size_t rows, std::size_t cols) {
  return matrix_owner(gsl_matrix_calloc(rows, cols));
}

// A zero-filled vector of n elements.
inline vector_owner make_vector(std::size_t n) {
  return vector_owner(gsl_vector_calloc(n));
}

inline matrix_owner copy_matrix(const gsl_matrix* m) {
  matrix_owner c(gsl_matrix_alloc(m->size1, m->size2));
  gsl_matrix_memcpy(c.get(), m);
  return c;
}

inline vector_owner copy_vector(const gsl_vector* v) {
  vector_owner c(gsl_vector_alloc(v->size));
  gsl_vector_memcpy(c.get(), v);
  return c;
}

// Unchecked element access for hot loops (the GSL accessors check ranges).
inline double& at(gsl_matrix* m, std::size_t i, std::size_t j) { return m->data[i * m->tda + j]; }
inline double at(const gsl_matrix* m, std::size_t i, std::size_t j) { return m->data[i * m->tda + j]; }
inline double& at(gsl_vector* v, std::size_t i) { return v->data[i * v->stride]; }
inline double at(const gsl_vector* v, std::size_t i) { return v->data[i * v->stride]; }
