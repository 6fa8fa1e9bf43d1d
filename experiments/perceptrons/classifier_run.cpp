/*
 * Trains a perceptron on one data set for a fixed number of passes and publishes its errors,
 * weights and outputs as one set of files. The two setups hold what differs between the runs;
 * run_classifier follows whichever it is given. Data flows from perceptron_data_read through
 * training and scoring in each pass into an output_set that is committed last, while some figures
 * go to the run record on the way. classifier_run_set names the targets, so its list and the files
 * added in run_classifier have to agree.
 */
#include "experiments/perceptrons/classifier_run.h"

#include "experiments/records/run_record.h"
#include "experiments/perceptrons/success_report.h"
#include "nets/mlp.h"
#include "numerics/output_set.h"
#include "numerics/column_split.h"
#include "numerics/scoring.h"
#include "numerics/weight_files.h"
#include "numerics/workspace_files.h"

#include <nlohmann/json.hpp>
#include <cstdio>

// The outer layer sizes repeat the data's row counts and must change with them: 25 input rows meet
// the first size, 3 desired rows the last.
const classifier_setup mlp_experimental_setup = {.name = "perceptron-scene-codes",
                                                 .prefix = experimental_dir,
                                                 .data = {.input_file = experimental_input_file,
                                                          .desired_file = experimental_desired_file,
                                                          .input_rows = 25,
                                                          .desired_rows = 3,
                                                          .columns = 216,
                                                          .shuffle = true,
                                                          .train_fraction = 0.8},
                                                 .layer_sizes = {25, 30, 20, 3},
                                                 .tangent = true,
                                                 .softmax_output = true,
                                                 .passes = 400,
                                                 .rate = 0.01};

// With shuffle false the columns reach the split in file order; run_classifier still shuffles the
// training columns before each pass.
const classifier_setup mlp_lang_setup = {.name = "perceptron-words",
                                         .prefix = lang_dir,
                                         .data = {.input_file = lang_hidden_1_file,
                                                  .desired_file = lang_desired_1_file,
                                                  .input_rows = 20,
                                                  .desired_rows = 6,
                                                  .columns = 216,
                                                  .shuffle = false,
                                                  .train_fraction = 0.9},
                                         .layer_sizes = {20, 20, 6},
                                         .tangent = false,
                                         .softmax_output = false,
                                         .passes = 5000,
                                         .rate = 0.08};

void mlp_experimental(random_source& random, run_record& record) { run_classifier(random, mlp_experimental_setup, record); }

void mlp_lang(random_source& random, run_record& record) { run_classifier(random, mlp_lang_setup, record); }

result_set classifier_run_set(const classifier_setup& setup) {
  const std::string& dir = setup.prefix;
  result_set set{setup.name, dir + setup.name + ".journal", {dir + "error.txt"}};
  // One weight file per pair of neighbouring layers: the sizes 25, 30, 20, 3 give 4 - 1 = 3.
  for (const std::string& w : weight_files(dir + "save/", setup.layer_sizes.size() - 1)) set.targets.push_back(w);
  for (const char* name : {"train_out.txt", "train_des.txt", "train_in.txt", "test_out.txt", "test_des.txt",
                           "test_in.txt", "test_out_max.txt"})
    set.targets.push_back(dir + name);
  return set;
}

void run_classifier(random_source& random, const classifier_setup& setup, run_record& record) {
  const std::string& dir = setup.prefix;
  perceptron_columns columns;
  if (!perceptron_data_read(setup.data, columns)) return;
  auto& [train_in, train_des, test_in, test_des] = columns;

  vector_owner sizes(gsl_vector_alloc(setup.layer_sizes.size()));
  for (std::size_t i = 0; i < setup.layer_sizes.size(); ++i) gsl_vector_set(sizes.get(), i, setup.layer_sizes[i]);
  std::unique_ptr<activ_function> activation;
  if (setup.tangent) {
    activation = std::make_unique<activ_function_tanh>();
  } else {
    activation = std::make_unique<activ_function_logistic>();
  }
  mlp net(random, std::move(sizes), std::move(activation), setup.softmax_output);

  // Every result of the run replaces the old ones together, at the end.
  output_set files(classifier_run_set(setup));
  // Added before the training starts, so that a failure here ends the run before any pass is
  // spent.
  FILE* errors = files.add(dir + "error.txt");
  if (!errors) return;

  // This 0 is never compared: pass 0 always replaces it, since no error could fall below it.
  double least_test_error = 0;
  for (int e = 0; e < setup.passes; ++e) {
    // Inputs and targets are shuffled in one call so that each input column keeps its own target.
    // The shuffle is in place, so each pass starts from the order the last one left.
    shuffle_columns(train_in.get(), train_des.get());
    net.train(train_in.get(), train_des.get(), setup.rate);
    matrix_owner train_out = net.forward(train_in.get());
    matrix_owner test_out = net.forward(test_in.get());
    // The test error is taken after this step and the training error on the raw outputs, so the
    // two numbers of a pass are not on the same scale.
    winner_take_all(test_out.get());
    const double train_error = rms_error(train_des.get(), train_out.get());
    const double test_error = rms_error(test_des.get(), test_out.get());
    std::fprintf(errors, "%f ", train_error);
    std::fprintf(errors, "%f\n", test_error);
    if (e == 0) record.figure("first_pass_errors", {train_error, test_error});
    if (e == setup.passes - 1) record.figure("last_pass_errors", {train_error, test_error});
    // The strict comparison keeps the earliest pass on a tie: test errors 0.5, 0.3, 0.3 leave pass
    // 1 on record. The weights of that pass are not kept; those saved are from the last pass.
    if (e == 0 || test_error < least_test_error) {
      least_test_error = test_error;
      record.figure("least_test_error", {e, test_error});
    }
    std::printf("%d>%f | ", e, train_error);
    std::printf("%f\n", test_error);
  }

  // Computed afresh because the loop's matrices are gone and its test outputs had been through
  // winner_take_all. The training columns stay in their last shuffled order, so column i of
  // train_out, train_des and train_in belongs to one sample.
  matrix_owner train_out = net.forward(train_in.get());
  matrix_owner test_out = net.forward(test_in.get());
  add_weights(files, dir + "save/", net.weights);
  files.add_matrix(train_out.get(), dir + "train_out.txt");
  files.add_matrix(train_des.get(), dir + "train_des.txt");
  files.add_matrix(train_in.get(), dir + "train_in.txt");
  files.add_matrix(test_out.get(), dir + "test_out.txt");
  files.add_matrix(test_des.get(), dir + "test_des.txt");
  files.add_matrix(test_in.get(), dir + "test_in.txt");

  // Has to follow the adding of the raw outputs, as it overwrites both matrices in place.
  winner_take_all(test_out.get());
  winner_take_all(train_out.get());
  files.add_matrix(test_out.get(), dir + "test_out_max.txt");
  success_report(test_des.get(), test_out.get(), train_des.get(), train_out.get(), record);
  std::printf("test chyba: %f\n", rms_error(test_des.get(), test_out.get()));
  files.commit();
}
