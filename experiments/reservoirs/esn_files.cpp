/*
 * Writes the state record of a drive and restores a stored network's four weight matrices from
 * text files. Loading first checks that the network can take them, then reads into temporaries and
 * copies last.
 */
#include "experiments/reservoirs/esn_files.h"

#include "numerics/failure_line.h"
#include "numerics/matrix_file.h"
#include "numerics/workspace_files.h"

bool esn_states_write(const gsl_matrix* states) { return write_matrix(states, lang_states_file); }

bool esn_weights_load(esn& net) {
  if (!net.ready()) {
    failure_line("ERROR: esn::load_weights: the network has no weights (it could not be built)\n");
    return false;
  }
  if (net.input_size <= 0) {
    failure_line("ERROR: esn::load_weights: the network has no input weights (input size %d), so \"%s\" has "
                 "nowhere to go; weights left unchanged\n",
                 net.input_size, esn_w_in_file);
    return false;
  }
  // The network's own sizes decide what is read, not the files: 50 units, 90 inputs and 9 outputs
  // ask for a 9 x 50 W_out and a 50 x 90 W_in.
  const std::size_t N = static_cast<std::size_t>(net.reservoir_size);
  const std::size_t L = static_cast<std::size_t>(net.output_size);
  const std::size_t K = static_cast<std::size_t>(net.input_size);
  // All four are read before any is replaced, so a bad file changes nothing.
  matrix_owner w_out = read_matrix(esn_w_out_file, L, N);
  if (!w_out) return false;
  matrix_owner w_in = read_matrix(esn_w_in_file, N, K);
  if (!w_in) return false;
  matrix_owner w = read_matrix(esn_w_file, N, N);
  if (!w) return false;
  matrix_owner w_fb = read_matrix(esn_w_fb_file, N, L);
  if (!w_fb) return false;
  // gsl_matrix_memcpy needs equal shapes on both sides, so the sizes requested above must stay
  // those of the network's matrices.
  gsl_matrix_memcpy(net.W_out.get(), w_out.get());
  gsl_matrix_memcpy(net.W_in.get(), w_in.get());
  gsl_matrix_memcpy(net.W.get(), w.get());
  gsl_matrix_memcpy(net.W_fb.get(), w_fb.get());
  return true;
}
