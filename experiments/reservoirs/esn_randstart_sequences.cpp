/*
 * Builds the long input and teacher sequences for the random-start experiment from five smaller
 * matrices. Recorded action blocks are picked by each scene's location and laid end to end in the
 * upper rows, while the scene's own column is repeated beneath them. Inputs and teacher are filled
 * with the same column arithmetic, which keeps them aligned step by step.
 */
#include "experiments/reservoirs/esn_randstart_sequences.h"

#include "numerics/matrix_file.h"
#include "numerics/workspace_files.h"

#include <algorithm>

namespace {

// Copies rows x cols of src from (src_row, src_col) into dst at (dst_row, dst_col).
void copy_block(const gsl_matrix* src, std::size_t src_row, std::size_t src_col, gsl_matrix* dst,
                std::size_t dst_row, std::size_t dst_col, std::size_t rows, std::size_t cols) {
  // GSL stores rows tda values apart, which can exceed the column count, so row addresses use tda
  // rather than size2.
  for (std::size_t r = 0; r < rows; ++r) {
    const double* from = src->data + (src_row + r) * src->tda + src_col;
    std::copy(from, from + cols, dst->data + (dst_row + r) * dst->tda + dst_col);
  }
}

// Column j of the sequence gets column j / per_scene of src in rows
// first_row ... first_row + src rows - 1.
void spread_scenes(const gsl_matrix* src, gsl_matrix* dst, std::size_t first_row, std::size_t per_scene) {
  // With per_scene 300, columns 0 to 299 take source column 0 and column 300 starts source column
  // 1. The destination may have at most per_scene times the source's columns, or the read runs
  // past the row.
  for (std::size_t r = 0; r < src->size1; ++r) {
    const double* from = src->data + r * src->tda;
    double* to = dst->data + (first_row + r) * dst->tda;
    for (std::size_t j = 0; j < dst->size2; ++j) to[j] = from[j / per_scene];
  }
}

}  // namespace

bool randstart_sequences_read(randstart_sequences& sequences) {
  matrix_owner p3 = read_matrix(lang_lang_desired_3_randstart_file, 3, 900);
  if (!p3) return false;
  matrix_owner h3 = read_matrix(lang_lang_hidden_3_randstart_file, 40, 900);
  if (!h3) return false;
  matrix_owner d1 = read_matrix(lang_lang_desired_1_file, 6, 216);
  if (!d1) return false;
  matrix_owner h1 = read_matrix(lang_lang_hidden_1_file, 50, 216);
  if (!h1) return false;
  matrix_owner s = read_matrix(lang_desired_file, 3, 216);
  if (!s) return false;
  // Assigned only after all five reads, so a failure leaves the caller's sequences unchanged.
  sequences = randstart_sequences_assemble(p3.get(), h3.get(), d1.get(), h1.get(), s.get());
  return true;
}

randstart_sequences randstart_sequences_assemble(const gsl_matrix* p3, const gsl_matrix* h3, const gsl_matrix* d1,
                                                 const gsl_matrix* h1, const gsl_matrix* s) {
  // Per scene: pointing, touching and pushing at its answering location,
  // each block 100 steps, followed in the same columns by the scene's
  // representation and query word.
  const std::size_t per_action = h3->size2 / 3;    // 300 columns per action
  const std::size_t per_location = h3->size2 / 9;  // 100 columns per location
  const std::size_t scenes = h1->size2;
  // 300 columns for each of 216 scenes give 64,800.
  const std::size_t columns = per_action * scenes;
  randstart_sequences out;
  out.inputs = make_matrix(h1->size1 + h3->size1, columns);
  out.teacher = make_matrix(d1->size1 + p3->size1, columns);
  for (std::size_t i = 0; i < scenes; ++i) {
    // Row 0 of s is not consulted: location 0 is the default when neither other row holds exactly
    // 1. If both do, location 2 wins.
    std::size_t location = 0;
    if (gsl_matrix_get(s, 1, i) == 1.0) location = 1;
    if (gsl_matrix_get(s, 2, i) == 1.0) location = 2;
    for (std::size_t b = 0; b < 3; ++b) {
      // The recording is ordered by action, then location. Scene 2 at location 1 takes its third
      // action (b = 2) from columns 700 to 799 and puts it at 800 to 899.
      const std::size_t from = per_location * location + per_action * b;
      const std::size_t to = per_action * i + per_location * b;
      copy_block(h3, 0, from, out.inputs.get(), 0, to, h3->size1, per_location);
      copy_block(p3, 0, from, out.teacher.get(), 0, to, p3->size1, per_location);
    }
  }
  // The scene rows start right below the actor rows: 40 to 89 in the inputs and 3 to 8 in the
  // teacher.
  spread_scenes(h1, out.inputs.get(), h3->size1, per_action);
  spread_scenes(d1, out.teacher.get(), p3->size1, per_action);
  return out;
}

esn_settings randstart_network(const randstart_sequences& sequences) {
  // Only the row counts of the sequences matter here, giving 90 inputs and 9 outputs.
  return {.reservoir_size = 50,
          .output_size = static_cast<int>(sequences.teacher->size1),
          .input_size = static_cast<int>(sequences.inputs->size1),
          .connectivity = 0.2,
          .spectral_radius = 0.907,
          .input_scale = 1.0,
          .output_scale = 1.0,
          .feedback_scale = 0.0,
          .feedback = false};
}
