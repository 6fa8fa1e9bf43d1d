#include "experiments/reservoirs/esn_experiments.h"
#include "experiments/reservoirs/esn_lang_course.h"

void esn_lang_1() {
  // Only the first 25 of the 50 hidden rows are read. The spectral radius
  // is 0.009755, not 0.9755: the experiment was run with that value.
  run_esn_lang_course({.desired_file = "./lang/lang_desired_1.txt",
                       .hidden_file = "./lang/lang_hidden_1.txt",
                       .outputs = 6,
                       .inputs = 25,
                       .steps = 216,
                       .reservoir_size = 100,
                       .spectral_radius = 0.009755,
                       .input_scale = 0.5,
                       .output_scale = 0.5,
                       .sampled = false,
                       .out_file = "./lang/out_1.txt",
                       .des_file = "./lang/des_1.txt",
                       .res_file = "./lang/res_1.txt",
                       .wout_file = "./lang/wout_1.txt"});
}
