// The table of the six orders of three codes, used for both the shapes and
// the colours of the collected scenes.
#pragma once

#include "numerics/gsl_owners.h"

// A 6 x 3 matrix, one order per row, in lexicographic order.
matrix_owner layout_permutations();
