#include "experiments/esn_experiments.h"

#include "nets/esn.h"
#include "numerics/matrix_file.h"
#include "numerics/scoring.h"

#include <algorithm>
#include <cstdio>

namespace {

// Copies rows x cols of src from (src_row, src_col) into dst at (dst_row, dst_col).
void copy_block(const gsl_matrix* src, std::size_t src_row, std::size_t src_col, gsl_matrix* dst,
                std::size_t dst_row, std::size_t dst_col, std::size_t rows, std::size_t cols) {
  for (std::size_t r = 0; r < rows; ++r) {
    const double* from = src->data + (src_row + r) * src->tda + src_col;
    std::copy(from, from + cols, dst->data + (dst_row + r) * dst->tda + dst_col);
  }
}

// Column j of the sequence gets column j / per_scene of src in rows
// first_row ... first_row + src rows - 1.
void spread_scenes(const gsl_matrix* src, gsl_matrix* dst, std::size_t first_row, std::size_t per_scene) {
  for (std::size_t r = 0; r < src->size1; ++r) {
    const double* from = src->data + r * src->tda;
    double* to = dst->data + (first_row + r) * dst->tda;
    for (std::size_t j = 0; j < dst->size2; ++j) to[j] = from[j / per_scene];
  }
}

}  // namespace

void esn_lang_randstart() {
  matrix_owner p3 = read_matrix("./lang/lang_desired_3_randstart.txt", 3, 900);
  if (!p3) return;
  matrix_owner h3 = read_matrix("./lang/lang_hidden_3_randstart.txt", 40, 900);
  if (!h3) return;
  matrix_owner d1 = read_matrix("./lang/lang_desired_1.txt", 6, 216);
  if (!d1) return;
  matrix_owner h1 = read_matrix("./lang/lang_hidden_1.txt", 50, 216);
  if (!h1) return;
  matrix_owner s = read_matrix("./lang/desired.txt", 3, 216);
  if (!s) return;

  // Per scene: pointing, touching and pushing at its answering location,
  // each block 100 steps, followed in the same columns by the scene's
  // representation and query word.
  const std::size_t per_action = h3->size2 / 3;    // 300 columns per action
  const std::size_t per_location = h3->size2 / 9;  // 100 columns per location
  const std::size_t scenes = h1->size2;
  const std::size_t columns = per_action * scenes;
  matrix_owner h = make_matrix(h1->size1 + h3->size1, columns);
  matrix_owner d = make_matrix(d1->size1 + p3->size1, columns);
  for (std::size_t i = 0; i < scenes; ++i) {
    std::size_t location = 0;
    if (gsl_matrix_get(s.get(), 1, i) == 1.0) location = 1;
    if (gsl_matrix_get(s.get(), 2, i) == 1.0) location = 2;
    for (std::size_t b = 0; b < 3; ++b) {
      const std::size_t from = per_location * location + per_action * b;
      const std::size_t to = per_action * i + per_location * b;
      copy_block(h3.get(), 0, from, h.get(), 0, to, h3->size1, per_location);
      copy_block(p3.get(), 0, from, d.get(), 0, to, p3->size1, per_location);
    }
  }
  spread_scenes(h1.get(), h.get(), h3->size1, per_action);
  spread_scenes(d1.get(), d.get(), p3->size1, per_action);

  esn net(50, static_cast<int>(d->size1), static_cast<int>(h->size1), 0.2, 0.907, 1.0, 1.0, 0.0, false);
  if (!net.load_weights()) return;
  std::printf("runing \n");
  matrix_owner outputs = net.run(h.get(), d.get(), static_cast<int>(columns), 0);
  if (!outputs) return;
  h.reset();  // no longer needed; keeps the peak down while writing

  if (!write_matrix(outputs.get(), "./lang/out_13_randstart.txt")) return;
  const std::size_t words = d1->size1, first_word = p3->size1;
  gsl_matrix_view out_words = gsl_matrix_submatrix(outputs.get(), first_word, 0, words, columns);
  gsl_matrix_view des_words = gsl_matrix_submatrix(d.get(), first_word, 0, words, columns);
  winner_take_all(&out_words.matrix);
  if (!write_matrix(&out_words.matrix, "./lang/out_max_randstart.txt")) return;
  if (!write_matrix(&des_words.matrix, "./lang/des_max_randstart.txt")) return;
  std::printf("Trenovacia uspesnost: %f \n", success_rate(&des_words.matrix, &out_words.matrix));
  if (!write_matrix(d.get(), "./lang/des_13_randstart.txt")) return;
  std::printf("done \n");
}
