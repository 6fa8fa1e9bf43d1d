#include "experiments/reservoirs/esn_experiments.h"
#include "experiments/reservoirs/esn_lang_course.h"

void esn_lang_3() {
  run_esn_lang_course({.desired_file = "./lang/lang_desired_3.txt",
                       .hidden_file = "./lang/lang_hidden_3.txt",
                       .outputs = 3,
                       .inputs = 40,
                       .steps = 900,
                       .reservoir_size = 20,
                       .spectral_radius = 0.97,
                       .input_scale = 0.8,
                       .output_scale = 1.0,
                       .sampled = true,
                       .out_file = "./lang/out_3.txt",
                       .des_file = "./lang/des_3.txt",
                       .res_file = "./lang/res_3.txt",
                       .wout_file = "./lang/wout_3.txt"});
}
