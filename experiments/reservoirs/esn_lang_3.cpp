/*
 * Supplies the settings with which the shared language course learns a three-row teacher from
 * 40-row activity over 900 steps; reading, training and writing all happen in run_esn_lang_course.
 */
#include "experiments/reservoirs/esn_experiments.h"
#include "experiments/reservoirs/esn_lang_course.h"
#include "numerics/workspace_files.h"

void esn_lang_3(random_source& random, run_record& record) {
  // The row and step counts are requested from both files, and sampled selects train_sampled
  // instead of train.
  run_esn_lang_course(random, {.desired_file = lang_lang_desired_3_file,
                       .hidden_file = lang_lang_hidden_3_file,
                       .outputs = 3,
                       .inputs = 40,
                       .steps = 900,
                       .reservoir_size = 20,
                       .spectral_radius = 0.97,
                       .input_scale = 0.8,
                       .output_scale = 1.0,
                       .sampled = true,
                       .out_file = lang_out_3_file,
                       .des_file = lang_des_3_file,
                       .res_file = lang_res_3_file,
                       .wout_file = lang_wout_3_file},
                      record);
}
