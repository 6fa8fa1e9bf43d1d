#include "experiments/reservoirs/esn_experiments.h"
#include "experiments/reservoirs/esn_lang_course.h"
#include "numerics/workspace_files.h"

void esn_lang_1(random_source& random, run_record& record) {
  // Only the first 25 of the 50 hidden rows are read. The spectral radius
  // is 0.009755, not 0.9755: the experiment was run with that value.
  run_esn_lang_course(random, {.desired_file = lang_lang_desired_1_file,
                       .hidden_file = lang_lang_hidden_1_file,
                       .outputs = 6,
                       .inputs = 25,
                       .steps = 216,
                       .reservoir_size = 100,
                       .spectral_radius = 0.009755,
                       .input_scale = 0.5,
                       .output_scale = 0.5,
                       .sampled = false,
                       .out_file = lang_out_1_file,
                       .des_file = lang_des_1_file,
                       .res_file = lang_res_1_file,
                       .wout_file = lang_wout_1_file},
                      record);
}
