// groundlab-prepare esn-weights: the echo state network that key "5" loads.
// Key "5" only runs it; this trains it on the very sequences "5" assembles.
#include "experiments/reservoirs/esn_randstart_sequences.h"
#include "experiments/records/registered_set.h"
#include "nets/esn.h"
#include "numerics/matrix_file.h"
#include "experiments/preparation/prepare_commands.h"
#include "experiments/preparation/prepare_options.h"
#include "experiments/records/run_record.h"
#include "numerics/workspace_files.h"

#include <nlohmann/json.hpp>
#include <cstdio>

// The step runs straight through: it seeds the random source, assembles the input and teacher
// sequences, sizes a network from them, trains it and hands its four weight matrices to one output
// set. Each stage that can fail returns 1 at once, so a failed read or training never reaches the
// files. The record gets its figure only after the commit has succeeded.
const char* const prepare_esn_weights_help =
    "usage: groundlab-prepare esn-weights [--seed S]\n"
    "\n"
    "Reads what key 5 reads (\"./lang/lang_desired_3_randstart.txt\",\n"
    "\"./lang/lang_hidden_3_randstart.txt\", \"./lang/lang_desired_1.txt\",\n"
    "\"./lang/lang_hidden_1.txt\", \"./lang/desired.txt\") and assembles the same\n"
    "90 x 64,800 input and 9 x 64,800 teacher sequences. Builds key 5's network\n"
    "(50 units, 9 outputs, 90 inputs, connectivity 0.2, spectral radius 0.907,\n"
    "input and output scale 1.0, no feedback) with random weights from the seed S\n"
    "(the clock when absent), solves its output weights over the whole sequence\n"
    "(no washout), and writes \"./esn/W_out.txt\" (9 x 50), \"./esn/W_in.txt\"\n"
    "(50 x 90), \"./esn/W.txt\" (50 x 50) and \"./esn/W_fb.txt\" (50 x 9).\n";

const prepare_usage prepare_esn_weights_usage = {{prepare_seed_option}, {}};

int prepare_esn_weights(random_source& random, const prepare_arguments& args, run_record& record) {
  const char* name = "esn-weights";
  prepare_options options;
  if (!prepare_start(name, prepare_esn_weights_usage, prepare_esn_weights_help, args, options)) return 0;
  // Seeding has to come before the network is built, because the constructor takes its random
  // weights from this source.
  prepare_seed(options, random);
  randstart_sequences seq;
  if (!randstart_sequences_read(seq)) return 1;
  // The network's sizes are taken from the sequences just read, so inputs and teacher fit it.
  esn net(random, randstart_network(seq));
  if (!net.ready()) return 1;
  // The 0 is the washout: no leading steps are dropped before the output weights are solved.
  if (!net.train(seq.inputs.get(), seq.teacher.get(), 0)) return 1;
  output_set files(registered_set(name));
  // The || chain stops at the first failure, so commit is reached only when all four matrices were
  // added.
  if (!files.add_matrix(net.W_out.get(), esn_w_out_file) || !files.add_matrix(net.W_in.get(), esn_w_in_file) ||
      !files.add_matrix(net.W.get(), esn_w_file) || !files.add_matrix(net.W_fb.get(), esn_w_fb_file) ||
      !files.commit())
    return 1;
  record.figure("training_steps", seq.inputs->size2);
  std::printf("esn-weights: trained on %zu steps; ./esn/W_out.txt, W_in.txt, W.txt and W_fb.txt written\n",
              seq.inputs->size2);
  return 0;
}
