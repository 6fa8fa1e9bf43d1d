/*
 * Walks the data through tda and stride rather than assuming packed storage, so a submatrix or
 * column view prints its own elements.
 */
#include "numerics/matrix_print.h"

void print_matrix(const gsl_matrix* m) {
  for (std::size_t i = 0; i < m->size1; ++i) {
    for (std::size_t j = 0; j < m->size2; ++j) std::printf("%+.4f ", m->data[i * m->tda + j]);
    std::printf("\n");
  }
  std::printf("\n");
}

void fprint_vector(const gsl_vector* v, FILE* stream) {
  for (std::size_t i = 0; i < v->size; ++i) std::fprintf(stream, "%+.15f \t", v->data[i * v->stride]);
  std::fprintf(stream, "\n");
}
