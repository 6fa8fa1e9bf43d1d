#include "experiments/reservoirs/esn_files.h"

#include "numerics/failure_line.h"
#include "numerics/matrix_file.h"

#include <string>

bool esn_states_write(const gsl_matrix* states) { return write_matrix(states, "./lang/states.txt"); }

bool esn_weights_load(esn& net) {
  if (!net.ready()) {
    failure_line("ERROR: esn::load_weights: the network has no weights (it could not be built)\n");
    return false;
  }
  if (net.input_size <= 0) {
    failure_line("ERROR: esn::load_weights: the network has no input weights (input size %d), so \"./esn/W_in.txt\" "
                 "has nowhere to go; weights left unchanged\n",
                 net.input_size);
    return false;
  }
  const std::string dir = "./esn/";
  const std::size_t N = static_cast<std::size_t>(net.reservoir_size);
  const std::size_t L = static_cast<std::size_t>(net.output_size);
  const std::size_t K = static_cast<std::size_t>(net.input_size);
  // All four are read before any is replaced, so a bad file changes nothing.
  matrix_owner w_out = read_matrix(dir + "W_out" + ".txt", L, N);
  if (!w_out) return false;
  matrix_owner w_in = read_matrix(dir + "W_in.txt", N, K);
  if (!w_in) return false;
  matrix_owner w = read_matrix(dir + "W.txt", N, N);
  if (!w) return false;
  matrix_owner w_fb = read_matrix(dir + "W_fb.txt", N, L);
  if (!w_fb) return false;
  gsl_matrix_memcpy(net.W_out.get(), w_out.get());
  gsl_matrix_memcpy(net.W_in.get(), w_in.get());
  gsl_matrix_memcpy(net.W.get(), w.get());
  gsl_matrix_memcpy(net.W_fb.get(), w_fb.get());
  return true;
}
