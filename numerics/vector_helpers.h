// Small vector operations: joining the parts of a state vector and reading
// one-hot codes.
#pragma once

#include "numerics/gsl_owners.h"

// The elements of a, then those of b.
vector_owner concat(const gsl_vector* a, const gsl_vector* b);
// concat(a, b); a is consumed.
vector_owner concat_free_first(vector_owner a, const gsl_vector* b);
// The elements of v, then x; v is consumed.
vector_owner append_value(vector_owner v, double x);
// The elements of v, then the input bias -1.0; v is consumed.
vector_owner append_bias(vector_owner v);

// The highest index whose element equals 1.0 exactly; 0 when none does.
int one_hot_index(const gsl_vector* v);


// A copy of v (null for null).
vector_owner copy_of(const gsl_vector* v);
