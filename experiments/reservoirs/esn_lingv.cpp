/*
 * Trains an echo state network on one part of the scenes and measures it on both parts. The raw
 * outputs, teachers and inputs of each part are written first, then the outputs are reduced to
 * winners for the success report. The training part is driven before the test part, because the
 * test drive continues from the reservoir state it leaves.
 */
#include "experiments/reservoirs/esn_experiments.h"

#include "experiments/perceptrons/success_report.h"
#include "experiments/reservoirs/esn_files.h"
#include "nets/esn.h"
#include "numerics/column_split.h"
#include "numerics/matrix_file.h"
#include "numerics/scoring.h"
#include "numerics/workspace_files.h"

#include <cstdio>

void esn_lingv(random_source& random, run_record& record) {
  matrix_owner input = read_matrix(top_input_file, 1390, 216);
  if (!input) return;
  matrix_owner desired = read_matrix(top_desired_file, 3, 216);
  if (!desired) return;
  matrix_owner train_in, train_des, test_in, test_des;
  // The fraction 0.7 of 216 scenes is 151.2, which gives 151 training columns and leaves 65 for
  // the test.
  if (!split_columns(input.get(), desired.get(), train_in, train_des, test_in, test_des, 0.7)) return;

  esn net(random, {.reservoir_size = 50,
           .output_size = static_cast<int>(desired->size1),
           .input_size = static_cast<int>(input->size1),
           .connectivity = 0.2,
           .spectral_radius = 0.009755,
           .input_scale = 0.5,
           .output_scale = 0.5,
           .feedback_scale = 0.0,
           .feedback = false});
  std::printf("training \n");
  if (!net.train(train_in.get(), train_des.get(), 0)) return;
  std::printf("runing \n");
  matrix_owner states;
  matrix_owner train_out = net.run(train_in.get(), train_des.get(), static_cast<int>(train_in->size2), 0, &states);
  if (!train_out) return;
  // Written before the test drive receives the same owner. The later write replaces this file, so
  // after a complete run it holds the test states.
  esn_states_write(states.get());
  // Continues from the state the training-set run left.
  matrix_owner test_out = net.run(test_in.get(), test_des.get(), static_cast<int>(test_in->size2), 0, &states);
  if (!test_out) return;
  esn_states_write(states.get());

  if (!write_matrix(train_out.get(), esn_lingv_train_out_file)) return;
  if (!write_matrix(train_des.get(), esn_lingv_train_des_file)) return;
  if (!write_matrix(train_in.get(), esn_lingv_train_in_file)) return;
  if (!write_matrix(test_out.get(), esn_lingv_test_out_file)) return;
  if (!write_matrix(test_des.get(), esn_lingv_test_des_file)) return;
  if (!write_matrix(test_in.get(), esn_lingv_test_in_file)) return;

  // Winner-take-all works in place, so it must follow the raw output writes above. The report
  // below then compares winners with the teachers.
  winner_take_all(test_out.get());
  winner_take_all(train_out.get());
  if (!write_matrix(test_out.get(), top_test_out_max_file)) return;
  success_report(test_des.get(), test_out.get(), train_des.get(), train_out.get(), record);
}
