// The reservoir's files in the working directory: the state record of the
// last drive and the network stored in ./esn/ for key "5".
#pragma once

#include "nets/esn.h"

// Replaces ./lang/states.txt with a drive's N x T state record; one error
// line and false when it cannot be written.
bool esn_states_write(const gsl_matrix* states);

// Reads "./esn/W_out.txt" (L x N), "./esn/W_in.txt" (N x K), "./esn/W.txt"
// (N x N) and "./esn/W_fb.txt" (N x L) and replaces the network's four
// matrices only when all four read; otherwise one error line and nothing
// changes.
bool esn_weights_load(esn& net);
