// The scene classifier kept in "save/": evaluating it on the collected scene
// data set (key "t") and replacing it with fresh random weights (key "r").
#include "experiments/scenes/scene_classifier.h"
#include "experiments/perceptrons/success_report.h"
#include "nets/mlp.h"
#include "numerics/output_set.h"
#include "numerics/column_split.h"
#include "numerics/matrix_file.h"
#include "numerics/scoring.h"
#include "numerics/weight_files.h"
#include "numerics/workspace_files.h"

#include <cstdio>

namespace {
constexpr int scene_inputs = 1501;
constexpr int scene_hidden = 50;
constexpr int scene_classes = 3;
// Input to hidden, hidden to output.
constexpr std::size_t scene_weight_matrices = 2;
constexpr int scene_count = 216;
constexpr double scene_train_fraction = 0.7;
// The query word is coded in six 20-row blocks from input row 1380; the first
// row of each block makes the one-hot word.
constexpr int query_first_row = 1380;
constexpr int query_block = 20;
constexpr int query_words = 6;

mlp scene_network(random_source& random) {
  return mlp(random, layer_sizes_vector(scene_inputs, scene_hidden, scene_classes),
             std::make_unique<activ_function_logistic>(), false);
}
}  // namespace

result_set scene_weight_set() { return weight_set(top_save_dir, scene_weight_matrices); }

result_set scene_evaluation_set() {
  result_set set{"evaluate-classifier", "./evaluate-classifier.journal", {m1_error_file}};
  for (const std::string& w : weight_files(top_save_dir, scene_weight_matrices)) set.targets.push_back(w);
  for (const char* name : {top_train_out_file, top_train_des_file, top_train_in_file, top_test_out_file,
                           top_test_des_file, top_test_in_file, top_test_out_max_file, lang_lang_hidden_1_file,
                           lang_lang_desired_1_file})
    set.targets.push_back(name);
  return set;
}

void mlp_reset(random_source& random) {
  mlp net = scene_network(random);
  save_weights(top_save_dir, net.weights);
}

void mlp_m1(random_source& random, run_record& record) {
  matrix_owner inputs = read_matrix(top_input_file, scene_inputs, scene_count);
  if (!inputs) return;
  matrix_owner desired = read_matrix(top_desired_file, scene_classes, scene_count);
  if (!desired) return;
  matrix_owner train_in, train_des, test_in, test_des;
  if (!split_columns(inputs.get(), desired.get(), train_in, train_des, test_in, test_des, scene_train_fraction))
    return;
  mlp net = scene_network(random);
  if (!load_weights(top_save_dir, net.weights)) return;

  // Nothing is logged during an evaluation; the file is left empty. Every
  // result replaces the old ones together, at the end.
  output_set files(scene_evaluation_set());
  if (!files.add(m1_error_file)) return;

  matrix_owner train_out = net.forward(train_in.get());
  matrix_owner test_out = net.forward(test_in.get());
  add_weights(files, top_save_dir, net.weights);
  files.add_matrix(train_out.get(), top_train_out_file);
  files.add_matrix(train_des.get(), top_train_des_file);
  files.add_matrix(train_in.get(), top_train_in_file);
  files.add_matrix(test_out.get(), top_test_out_file);
  files.add_matrix(test_des.get(), top_test_des_file);
  files.add_matrix(test_in.get(), top_test_in_file);

  winner_take_all(test_out.get());
  winner_take_all(train_out.get());
  files.add_matrix(test_out.get(), top_test_out_max_file);
  success_report(test_des.get(), test_out.get(), train_des.get(), train_out.get(), record);
  std::printf("test chyba: %f\n", rms_error(test_des.get(), test_out.get()));

  // The hidden representation of every scene, in the order read, for the
  // echo state network experiments.
  matrix_owner all_out = net.forward(inputs.get());
  files.add_matrix(net.hidden.get(), lang_lang_hidden_1_file);
  matrix_owner words = make_matrix(query_words, scene_count);
  for (int j = 0; j < query_words; ++j)
    for (int p = 0; p < scene_count; ++p)
      at(words.get(), j, p) = at(inputs.get(), query_first_row + query_block * j, p);
  files.add_matrix(words.get(), lang_lang_desired_1_file);
  files.commit();
}
