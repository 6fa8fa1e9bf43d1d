/*
 * Reduces matrix columns to one-hot form and compares two matrices, by whole columns or by squared
 * differences. Elements are reached through tda, because a GSL row may be longer in memory than
 * size2. The exact comparison in success_rate suits the exact 0.0 and 1.0 that winner_take_all
 * writes.
 */
#include "numerics/scoring.h"

#include <cmath>
#include <cstdio>

void winner_take_all(gsl_matrix* m) {
  for (std::size_t j = 0; j < m->size2; ++j) {
    double best = 0.0;
    for (std::size_t i = 0; i < m->size1; ++i) {
      const double v = m->data[i * m->tda + j];
      if (v > best) best = v;
    }
    bool found = false;
    for (std::size_t i = 0; i < m->size1; ++i) {
      double& v = m->data[i * m->tda + j];
      // Exact equality works because best is a copy of an element or the starting 0: (0.2, 0.7,
      // 0.7) becomes (0, 1, 0).
      if (!found && v == best) {
        v = 1.0;
        found = true;
      } else {
        v = 0.0;
      }
    }
  }
}

double success_rate(const gsl_matrix* desired, const gsl_matrix* output) {
  // Avoids dividing 0 by 0.
  if (output->size2 == 0) return 0.0;
  std::size_t hits = 0;
  for (std::size_t j = 0; j < output->size2; ++j) {
    bool same = true;
    for (std::size_t i = 0; i < output->size1 && same; ++i)
      same = output->data[i * output->tda + j] == desired->data[i * desired->tda + j];
    if (same) ++hits;
  }
  return static_cast<double>(hits) / static_cast<double>(output->size2);
}

double rms_error(const gsl_matrix* a, const gsl_matrix* b) {
  // Differing column counts would read past b: treat them like the row case.
  if (a->size1 != b->size1 || a->size2 != b->size2) {
    std::printf("WARNING: Nesuhlasia rozmery matic!");
    return 0.0;
  }
  double sum = 0.0;
  for (std::size_t i = 0; i < a->size1; ++i)
    for (std::size_t j = 0; j < a->size2; ++j) {
      const double d = a->data[i * a->tda + j] - b->data[i * b->tda + j];
      sum += d * d;
    }
  // Differences 3 and 4 in a 1 x 2 matrix give sqrt(25 / 2), about 3.54.
  return std::sqrt(sum / static_cast<double>(a->size2 * a->size1));
}
