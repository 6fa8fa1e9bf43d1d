// The course shared by keys "1" and "3": train on a whole sequence, run over
// it again, write outputs, teacher and weights.
#pragma once

#include "experiments/records/run_record.h"

#include <string>

struct esn_lang_setup {
  std::string desired_file;
  std::string hidden_file;
  int outputs;   // rows of the teacher
  int inputs;    // rows read from the hidden file
  int steps;     // columns of both
  int reservoir_size;
  double spectral_radius;
  double input_scale;
  double output_scale;
  bool sampled;  // train_sampled(1, 0) rather than train(washout 0)
  std::string out_file, des_file, res_file, wout_file;
};

void run_esn_lang_course(random_source& random, const esn_lang_setup& setup, run_record& record);
