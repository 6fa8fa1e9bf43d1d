/*
 * Fits networks with one hidden layer of varying size to logged data and compares their errors on
 * training and test columns. Two setups, one for the actor and one for the critic, feed the same
 * sweep, which reads and splits the data once and then trains a new network per size. Errors are
 * kept for each size but output matrices only for the last, and all result files are published in
 * one commit at the end.
 */
#include "experiments/hidden_size_sweep.h"

#include "experiments/run_record.h"
#include "nets/mlp.h"
#include "numerics/column_split.h"
#include "numerics/matrix_file.h"
#include "numerics/scoring.h"

#include <nlohmann/json.hpp>
#include <cstdio>
#include <cstdlib>

namespace {
// Both ends are included: (1, 4, 1) gives 1, 2, 3, 4 and (5, 70, 5) gives the fourteen sizes 5 to
// 70. The step must be positive or the loop does not end properly; first above last gives an empty
// list.
std::vector<int> sizes_from(int first, int last, int step) {
  std::vector<int> sizes;
  for (int nc = first; nc <= last; nc += step) sizes.push_back(nc);
  return sizes;
}
}  // namespace

// Without shuffling, the columns stay in file order throughout. The fraction 0.6 of 5905 columns
// puts 3543 in the training part.
const sweep_setup actor_sweep_setup = {.name = "fit-actor",
                                       .data_set = "5905",
                                       .input_file = "/actor_input.txt",
                                       .desired_file = "/actor_desired.txt",
                                       .error_file = "/error_actor.txt",
                                       .train_out_file = "/train_actor_out.txt",
                                       .train_des_file = "/train_actor_des.txt",
                                       .test_out_file = "/test_actor_out.txt",
                                       .test_des_file = "/test_actor_des.txt",
                                       .input_rows = 12,
                                       .output_rows = 4,
                                       .shuffle = false,
                                       .train_fraction = 0.6,
                                       .hidden_sizes = sizes_from(1, 4, 1),
                                       .passes = 200,
                                       .rate = 0.01};

// The 12 input rows are what run_sweep falls back on when the file does not have 15.
const sweep_setup critic_sweep_setup = {.name = "fit-critic",
                                        .data_set = "5905",
                                        .input_file = "/critic_input.txt",
                                        .desired_file = "/critic_desired.txt",
                                        .error_file = "/error_critic.txt",
                                        .train_out_file = "/train_critic_out.txt",
                                        .train_des_file = "/train_critic_des.txt",
                                        .test_out_file = "/test_critic_out.txt",
                                        .test_des_file = "/test_critic_des.txt",
                                        .input_rows = 12,
                                        .output_rows = 1,
                                        .shuffle = true,
                                        .train_fraction = 0.9,
                                        .hidden_sizes = sizes_from(5, 70, 5),
                                        .passes = 250,
                                        .rate = 0.01};

void train_actor_offline() { run_sweep(actor_sweep_setup); }

void train_critic_offline() { run_sweep(critic_sweep_setup); }

namespace {
// Ends without a slash because the file names in the setups begin with one: "5905" and
// "/error_actor.txt" make "./critic/5905/error_actor.txt".
std::string sweep_dir(const sweep_setup& setup) { return "./critic/" + setup.data_set; }
}  // namespace

// Lists the same five paths that run_sweep adds, so keep both in step. The journal carries the
// setup's name, since both sweeps work in one directory and would otherwise share it.
result_set sweep_set(const sweep_setup& setup) {
  const std::string dir = sweep_dir(setup);
  return {setup.name, dir + "/" + setup.name + ".journal",
          {dir + setup.error_file, dir + setup.train_out_file, dir + setup.train_des_file, dir + setup.test_out_file,
           dir + setup.test_des_file}};
}

void run_sweep(const sweep_setup& setup) {
  const std::string dir = sweep_dir(setup);
  // The data set's name doubles as its column count, so "5905" means 5905 columns. A name that
  // does not start with a number would give 0.
  const int columns = std::atoi(setup.data_set.c_str());
  // Steps logged by a learner with the 15-value state (hand-to-target
  // offset) give 15 input rows; anything else is read as the setup says.
  const int input_rows =
      text_file_shape(dir + setup.input_file).at(0).get<int>() == 15 ? 15 : setup.input_rows;
  matrix_owner inputs = read_matrix(dir + setup.input_file, input_rows, columns);
  if (!inputs) return;
  matrix_owner desired = read_matrix(dir + setup.desired_file, setup.output_rows, columns);
  if (!desired) return;
  // Shuffling before the split draws the test columns from the whole log and not just its end.
  // Both matrices go in together so that each input keeps its desired output.
  if (setup.shuffle) shuffle_columns(inputs.get(), desired.get());
  matrix_owner train_in, train_des, test_in, test_des;
  if (!split_columns(inputs.get(), desired.get(), train_in, train_des, test_in, test_des, setup.train_fraction))
    return;
  // The errors of every size and the outputs of the last replace the old
  // files together, at the end.
  output_set files(sweep_set(setup));
  FILE* errors = files.add(dir + setup.error_file);
  if (!errors) return;
  matrix_owner last_train_out, last_test_out;

  for (int nc : setup.hidden_sizes) {
    std::fprintf(errors, "nc: %d \n", nc);
    // A new network for each size keeps one size's training from influencing the next.
    mlp net(layer_sizes_vector(input_rows, nc, setup.output_rows), std::make_unique<activ_function_tanh>(),
            false);
    for (int e = 0; e < setup.passes; ++e) {
      // Reorders only the training columns, in place; the test columns stay as the split left
      // them.
      if (setup.shuffle) shuffle_columns(train_in.get(), train_des.get());
      net.train(train_in.get(), train_des.get(), setup.rate);
    }
    matrix_owner train_out = net.forward(train_in.get());
    matrix_owner test_out = net.forward(test_in.get());
    const double train_error = rms_error(train_des.get(), train_out.get());
    const double test_error = rms_error(test_des.get(), test_out.get());
    run_figure_append("errors_per_hidden_size", {nc, train_error, test_error});
    std::printf("%f | ", train_error);
    std::printf("%f\n", test_error);
    std::fflush(stdout);  // a size takes seconds; show each as it ends
    std::fprintf(errors, "%f ", train_error);
    std::fprintf(errors, "%f\n", test_error);
    // Moved only after both errors are taken. Earlier outputs are dropped, as the next size may
    // reorder train_des and they would no longer line up with it.
    last_train_out = std::move(train_out);
    last_test_out = std::move(test_out);
  }
  if (!last_train_out) return;  // no size to fit: nothing to publish
  // The chain stops at the first failure, so commit is reached only when all four matrices were
  // added.
  files.add_matrix(last_train_out.get(), dir + setup.train_out_file) &&
      files.add_matrix(train_des.get(), dir + setup.train_des_file) &&
      files.add_matrix(last_test_out.get(), dir + setup.test_out_file) &&
      files.add_matrix(test_des.get(), dir + setup.test_des_file) && files.commit();
}
