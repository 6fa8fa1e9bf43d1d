// Small owners for GSL objects so that an early return never leaks them.
#pragma once

#include <gsl/gsl_matrix.h>
#include <gsl/gsl_vector.h>

#include <cstddef>
#include <memory>
#include <new>
#include <string>

struct matrix_deleter {
  void operator()(gsl_matrix* m) const { if (m) gsl_matrix_free(m); }
};
struct vector_deleter {
  void operator()(gsl_vector* v) const { if (v) gsl_vector_free(v); }
};

using matrix_owner = std::unique_ptr<gsl_matrix, matrix_deleter>;
using vector_owner = std::unique_ptr<gsl_vector, vector_deleter>;

// Thrown when a matrix or vector of a real size cannot be had: GSL gives
// null (after calling the error handler), and no caller could go on with it.
// A run's record turns it into the run's one failure line.
class allocation_failure : public std::bad_alloc {
 public:
  explicit allocation_failure(std::string what) : what_(std::move(what)) {}
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::string what_;
};

namespace gsl_owners_detail {
[[noreturn]] inline void fail(std::size_t rows, std::size_t cols) {
  throw allocation_failure("no memory for a " + std::to_string(rows) + " x " + std::to_string(cols) + " matrix");
}
// The size is checked first: a product that overflows would be a small
// request for a huge matrix.
inline void check(std::size_t rows, std::size_t cols) {
  std::size_t bytes;
  if (__builtin_mul_overflow(rows, cols, &bytes) || __builtin_mul_overflow(bytes, sizeof(double), &bytes))
    fail(rows, cols);
}
}  // namespace gsl_owners_detail

// A zero-filled rows x cols matrix. An empty shape gives null, as GSL does.
inline matrix_owner make_matrix(std::size_t rows, std::size_t cols) {
  gsl_owners_detail::check(rows, cols);
  matrix_owner m(gsl_matrix_calloc(rows, cols));
  if (!m && rows > 0 && cols > 0) gsl_owners_detail::fail(rows, cols);
  return m;
}

// A zero-filled vector of n elements.
inline vector_owner make_vector(std::size_t n) {
  gsl_owners_detail::check(n, 1);
  vector_owner v(gsl_vector_calloc(n));
  if (!v && n > 0) throw allocation_failure("no memory for a vector of " + std::to_string(n) + " values");
  return v;
}

inline matrix_owner copy_matrix(const gsl_matrix* m) {
  matrix_owner c(gsl_matrix_alloc(m->size1, m->size2));
  if (!c) gsl_owners_detail::fail(m->size1, m->size2);
  gsl_matrix_memcpy(c.get(), m);
  return c;
}

inline vector_owner copy_vector(const gsl_vector* v) {
  vector_owner c(gsl_vector_alloc(v->size));
  if (!c) throw allocation_failure("no memory for a vector of " + std::to_string(v->size) + " values");
  gsl_vector_memcpy(c.get(), v);
  return c;
}

// Unchecked element access for hot loops (the GSL accessors check ranges).
inline double& at(gsl_matrix* m, std::size_t i, std::size_t j) { return m->data[i * m->tda + j]; }
inline double at(const gsl_matrix* m, std::size_t i, std::size_t j) { return m->data[i * m->tda + j]; }
inline double& at(gsl_vector* v, std::size_t i) { return v->data[i * v->stride]; }
inline double at(const gsl_vector* v, std::size_t i) { return v->data[i * v->stride]; }
