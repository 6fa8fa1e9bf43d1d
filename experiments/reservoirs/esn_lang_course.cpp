/*
 * Runs one complete echo state network experiment from a settings struct: read teacher and input,
 * build, train, drive over the same sequence, write, score. Each step needs the one before it, so
 * a failed read, training or drive ends the course before any output file is written.
 */
#include "experiments/reservoirs/esn_lang_course.h"

#include "experiments/records/run_record.h"
#include "experiments/reservoirs/esn_files.h"
#include "nets/esn.h"
#include "numerics/matrix_file.h"
#include "numerics/scoring.h"

#include <nlohmann/json.hpp>
#include <cstdio>

void run_esn_lang_course(random_source& random, const esn_lang_setup& s, run_record& record) {
  matrix_owner desired = read_matrix(s.desired_file, s.outputs, s.steps);
  if (!desired) return;
  matrix_owner hidden = read_matrix(s.hidden_file, s.inputs, s.steps);
  if (!hidden) return;

  // Layer sizes follow the matrices just read, so teacher and input rows fit the network. Output
  // feedback is switched off.
  esn net(random, {.reservoir_size = s.reservoir_size,
           .output_size = static_cast<int>(desired->size1),
           .input_size = static_cast<int>(hidden->size1),
           .connectivity = 0.2,
           .spectral_radius = s.spectral_radius,
           .input_scale = s.input_scale,
           .output_scale = s.output_scale,
           .feedback_scale = 0.0,
           .feedback = false});
  std::printf("training \n");
  const bool trained = s.sampled ? net.train_sampled(hidden.get(), desired.get(), 1, 0)
                                 : net.train(hidden.get(), desired.get(), 0);
  if (!trained) return;  // its reason is printed; results of random weights are not worth writing
  std::printf("runing \n");
  matrix_owner states;
  matrix_owner outputs = net.run(hidden.get(), desired.get(), static_cast<int>(hidden->size2), 0, &states);
  if (!outputs) return;
  esn_states_write(states.get());  // a failure is said; the outputs are still worth writing
  states.reset();

  // These writes come before winner-take-all changes outputs in place, so the file keeps the raw
  // network values. The first failed write ends the course, leaving earlier files in place and no
  // success figure in the record.
  if (!write_matrix(outputs.get(), s.out_file)) return;
  if (!write_matrix(desired.get(), s.des_file)) return;
  if (!write_matrix(net.reservoir_weights(), s.res_file)) return;
  if (!write_matrix(net.output_weights(), s.wout_file)) return;
  // The run's record gets the success of the outputs after winner-take-all.
  winner_take_all(outputs.get());
  record.figure("success", success_rate(desired.get(), outputs.get()));
  std::printf("done \n");
}
