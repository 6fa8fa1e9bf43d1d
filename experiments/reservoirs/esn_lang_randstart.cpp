/*
 * Drives a stored network over the assembled action and scene sequences and scores only its
 * query-word outputs. No training happens here: the weights come from files, and the settings come
 * from randstart_network so that the shapes agree.
 */
#include "experiments/reservoirs/esn_experiments.h"

#include "experiments/reservoirs/esn_files.h"
#include "experiments/reservoirs/esn_randstart_sequences.h"
#include "experiments/records/run_record.h"
#include "nets/esn.h"
#include "numerics/matrix_file.h"
#include "numerics/scoring.h"
#include "numerics/workspace_files.h"

#include <nlohmann/json.hpp>
#include <cstdio>

void esn_lang_randstart(random_source& random, run_record& record) {
  randstart_sequences seq;
  if (!randstart_sequences_read(seq)) return;
  matrix_owner& h = seq.inputs;
  matrix_owner& d = seq.teacher;
  // Saved now because the inputs are released before the word views below need the column count.
  const std::size_t columns = h->size2;
  const std::size_t words = 6, first_word = 3;  // query-word rows follow the three action rows

  esn net(random, randstart_network(seq));
  if (!esn_weights_load(net)) return;
  std::printf("runing \n");
  matrix_owner states;
  matrix_owner outputs = net.run(h.get(), d.get(), static_cast<int>(columns), 0, &states);
  if (!outputs) return;
  esn_states_write(states.get());  // a failure is said; the outputs are still worth writing
  states.reset();
  h.reset();  // no longer needed; keeps the peak down while writing

  // The full nine-row output has to be written first: the views below share its storage, so
  // winner-take-all overwrites rows 3 to 8 of it.
  if (!write_matrix(outputs.get(), lang_out_13_randstart_file)) return;
  gsl_matrix_view out_words = gsl_matrix_submatrix(outputs.get(), first_word, 0, words, columns);
  gsl_matrix_view des_words = gsl_matrix_submatrix(d.get(), first_word, 0, words, columns);
  winner_take_all(&out_words.matrix);
  if (!write_matrix(&out_words.matrix, lang_out_max_randstart_file)) return;
  if (!write_matrix(&des_words.matrix, lang_des_max_randstart_file)) return;
  // Both arguments are word views, so the three action rows do not count towards the success.
  const double training_success = success_rate(&des_words.matrix, &out_words.matrix);
  record.figure("training_success", training_success);
  std::printf("Trenovacia uspesnost: %f \n", training_success);
  if (!write_matrix(d.get(), lang_des_13_randstart_file)) return;
  std::printf("done \n");
}
