// The table of the six orders of three codes, used for both the shapes and
// the colours of the collected scenes.
#include "experiments/scenes/scene_layouts.h"

matrix_owner layout_permutations() {
  static const double orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  matrix_owner table = make_matrix(6, 3);
  for (std::size_t r = 0; r < 6; ++r)
    for (std::size_t l = 0; l < 3; ++l) gsl_matrix_set(table.get(), r, l, orders[r][l]);
  return table;
}
