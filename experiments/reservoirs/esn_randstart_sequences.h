// The long sequences of the random-start language experiment: the actor's
// activity while pointing, touching and pushing at each scene's answering
// location, joined column for column with that scene's representation and
// query word.
#pragma once

#include "nets/esn.h"
#include "numerics/gsl_owners.h"

struct randstart_sequences {
  matrix_owner inputs;   // 90 x 64,800: actor activity (40), scene representation (50)
  matrix_owner teacher;  // 9 x 64,800: one-hot action (3), one-hot query word (6)
};

// The network of the sequences, trained by groundlab-prepare esn-weights
// and loaded by key "5": both build it from these settings.
esn_settings randstart_network(const randstart_sequences& sequences);

// Reads "./lang/lang_desired_3_randstart.txt", "./lang/lang_hidden_3_randstart.txt",
// "./lang/lang_desired_1.txt", "./lang/lang_hidden_1.txt" and "./lang/desired.txt",
// in this order, and assembles the sequences. A missing or malformed file
// gives its one error line and false.
bool randstart_sequences_read(randstart_sequences& sequences);

// Assembles the sequences from the five matrices (actions p3 and activity h3
// of the nine recorded episodes, query words d1 and representations h1 of
// the scenes, answering locations s of the scenes).
randstart_sequences randstart_sequences_assemble(const gsl_matrix* p3, const gsl_matrix* h3, const gsl_matrix* d1,
                                                 const gsl_matrix* h1, const gsl_matrix* s);
