/*
 * Builds joined or extended vectors by allocating a new one and copying the elements over, and
 * looks up one-hot codes. Arguments taken as vector_owner by value must be moved in.
 */
#include "numerics/vector_helpers.h"

vector_owner concat(const gsl_vector* a, const gsl_vector* b) {
  vector_owner c(gsl_vector_alloc(a->size + b->size));
  for (std::size_t i = 0; i < a->size; ++i) at(c.get(), i) = at(a, i);
  for (std::size_t i = 0; i < b->size; ++i) at(c.get(), a->size + i) = at(b, i);
  return c;
}

vector_owner concat_free_first(vector_owner a, const gsl_vector* b) { return concat(a.get(), b); }

vector_owner append_value(vector_owner v, double x) {
  vector_owner c(gsl_vector_alloc(v->size + 1));
  for (std::size_t i = 0; i < v->size; ++i) at(c.get(), i) = at(v.get(), i);
  at(c.get(), v->size) = x;
  return c;
}

vector_owner append_bias(vector_owner v) { return append_value(std::move(v), -1.0); }

int one_hot_index(const gsl_vector* v) {
  // Testing before decrementing lets the unsigned index reach 0 without wrapping; (0, 1, 0, 1)
  // gives 3.
  for (std::size_t i = v->size; i-- > 0;)
    if (at(v, i) == 1.0) return static_cast<int>(i);
  // The same answer as for a 1.0 at index 0.
  return 0;
}


vector_owner copy_of(const gsl_vector* v) {
  if (!v) return nullptr;
  vector_owner c = make_vector(v->size);
  gsl_vector_memcpy(c.get(), v);
  return c;
}
