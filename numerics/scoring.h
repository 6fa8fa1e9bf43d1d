// Turning network outputs into winners and scoring them.
#pragma once

#include <gsl/gsl_matrix.h>

// In each column the first element equal to the column's maximum becomes 1
// and every other element 0. The running maximum starts at 0, so a column of
// negatives has no winner and in a column whose maximum is 0 the first zero wins.
void winner_take_all(gsl_matrix* m);

// Share of the columns of output that equal desired exactly in every element.
double success_rate(const gsl_matrix* desired, const gsl_matrix* output);

// sqrt(sum of squared differences / (rows * columns of a)). When the row (or
// column) counts differ prints "WARNING: Nesuhlasia rozmery matic!" and gives 0.
double rms_error(const gsl_matrix* a, const gsl_matrix* b);
