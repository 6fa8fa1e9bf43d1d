// Printing matrices on the console and logging vectors one per line.
#pragma once

#include <gsl/gsl_matrix.h>
#include <gsl/gsl_vector.h>

#include <cstdio>

// Prints m on standard output: "%+.4f " per element, "\n" after each row and
// one more "\n" at the end.
void print_matrix(const gsl_matrix* m);

// Appends one line for v to the stream: "%+.15f \t" per element, then "\n".
void fprint_vector(const gsl_vector* v, FILE* stream);
