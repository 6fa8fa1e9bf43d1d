#include "experiments/perceptrons/hidden_size_sweep.h"

#include "experiments/records/run_record.h"
#include "nets/mlp.h"
#include "numerics/column_split.h"
#include "numerics/scoring.h"
#include "numerics/worker_threads.h"
#include "numerics/workspace_files.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <memory>
#include <thread>

namespace {
std::vector<int> sizes_from(int first, int last, int step) {
  std::vector<int> sizes;
  for (int nc = first; nc <= last; nc += step) sizes.push_back(nc);
  return sizes;
}

matrix_owner copy_of(const gsl_matrix* m) {
  matrix_owner copy(gsl_matrix_alloc(m->size1, m->size2));
  gsl_matrix_memcpy(copy.get(), m);
  return copy;
}

// One hidden size's fit: its network, its own copy of the training columns
// and what the fit gives.
struct size_fit {
  int nc = 0;
  std::unique_ptr<mlp> net;
  matrix_owner in, des;
  matrix_owner train_out, test_out;
  double train_error = 0.0, test_error = 0.0;
};

void fit(size_fit& f, const sweep_setup& setup, const gsl_matrix* test_in, const gsl_matrix* test_des) {
  for (int e = 0; e < setup.passes; ++e) {
    if (setup.data.shuffle) shuffle_columns(f.in.get(), f.des.get());
    f.net->train(f.in.get(), f.des.get(), setup.rate);
  }
  f.train_out = f.net->forward(f.in.get());
  f.test_out = f.net->forward(test_in);
  f.train_error = rms_error(f.des.get(), f.train_out.get());
  f.test_error = rms_error(test_des, f.test_out.get());
}
}  // namespace

const sweep_setup actor_sweep_setup = {.name = "fit-actor",
                                       .dir = critic_5905_dir,
                                       .data = {.input_file = critic_5905_actor_input_file,
                                                .desired_file = critic_5905_actor_desired_file,
                                                .input_rows = 12,
                                                .desired_rows = 4,
                                                .columns = 5905,
                                                .shuffle = false,
                                                .train_fraction = 0.6},
                                       .error_file = critic_5905_error_actor_file,
                                       .train_out_file = critic_5905_train_actor_out_file,
                                       .train_des_file = critic_5905_train_actor_des_file,
                                       .test_out_file = critic_5905_test_actor_out_file,
                                       .test_des_file = critic_5905_test_actor_des_file,
                                       .hidden_sizes = sizes_from(1, 4, 1),
                                       .passes = 200,
                                       .rate = 0.01};

const sweep_setup critic_sweep_setup = {.name = "fit-critic",
                                        .dir = critic_5905_dir,
                                        .data = {.input_file = critic_5905_critic_input_file,
                                                 .desired_file = critic_5905_critic_desired_file,
                                                 .input_rows = 12,
                                                 .desired_rows = 1,
                                                 .columns = 5905,
                                                 .shuffle = true,
                                                 .train_fraction = 0.9},
                                        .error_file = critic_5905_error_critic_file,
                                        .train_out_file = critic_5905_train_critic_out_file,
                                        .train_des_file = critic_5905_train_critic_des_file,
                                        .test_out_file = critic_5905_test_critic_out_file,
                                        .test_des_file = critic_5905_test_critic_des_file,
                                        .hidden_sizes = sizes_from(5, 70, 5),
                                        .passes = 250,
                                        .rate = 0.01};

void train_actor_offline(random_source& random, run_record& record) { run_sweep(random, actor_sweep_setup, record); }

void train_critic_offline(random_source& random, run_record& record) { run_sweep(random, critic_sweep_setup, record); }

result_set sweep_set(const sweep_setup& setup) {
  return {setup.name, setup.dir + setup.name + ".journal",
          {setup.error_file, setup.train_out_file, setup.train_des_file, setup.test_out_file, setup.test_des_file}};
}

void run_sweep(random_source& random, const sweep_setup& setup, run_record& record) {
  // Steps logged by a learner with the 15-value state (hand-to-target
  // offset) give 15 input rows; anything else is read as the setup says.
  perceptron_data data = setup.data;
  if (text_file_shape(data.input_file).at(0).get<int>() == 15) data.input_rows = 15;
  perceptron_columns columns;
  if (!perceptron_data_read(data, columns)) return;
  auto& [train_in, train_des, test_in, test_des] = columns;
  // The errors of every size and the outputs of the last replace the old
  // files together, at the end.
  output_set files(sweep_set(setup));
  FILE* errors = files.add(setup.error_file);
  if (!errors) return;
  matrix_owner last_train_out, last_test_out;

  // The sizes are fitted side by side, each exactly as it would be after the
  // sizes before it: the networks are made in order (their initial weights
  // are the random source's next draws) and each starts from the training
  // columns as the earlier sizes' passes left them (every pass shuffles them
  // with the same permutation).
  std::vector<size_fit> fits;
  for (int nc : setup.hidden_sizes) {
    size_fit f;
    f.nc = nc;
    f.net = std::make_unique<mlp>(random, layer_sizes_vector(data.input_rows, nc, data.desired_rows),
                                  std::make_unique<activ_function_tanh>(), false);
    f.in = copy_of(train_in.get());
    f.des = copy_of(train_des.get());
    if (data.shuffle)
      for (int e = 0; e < setup.passes; ++e) shuffle_columns(train_in.get(), train_des.get());
    fits.push_back(std::move(f));
  }
  std::vector<std::promise<void>> done(fits.size());
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t k; (k = next++) < fits.size();) {
      fit(fits[k], setup, test_in.get(), test_des.get());
      done[k].set_value();
    }
  };
  // This thread reports each size in order as it ends.
  std::vector<std::jthread> workers;
  const std::size_t threads = std::min<std::size_t>(worker_threads(), fits.size());
  for (std::size_t t = 0; t < threads; ++t) workers.emplace_back(worker);
  for (std::size_t k = 0; k < fits.size(); ++k) {
    done[k].get_future().wait();
    size_fit& f = fits[k];
    std::fprintf(errors, "nc: %d \n", f.nc);
    record.figure_append("errors_per_hidden_size", {f.nc, f.train_error, f.test_error});
    std::printf("%f | ", f.train_error);
    std::printf("%f\n", f.test_error);
    std::fflush(stdout);  // a size takes seconds; show each as it ends
    std::fprintf(errors, "%f ", f.train_error);
    std::fprintf(errors, "%f\n", f.test_error);
    last_train_out = std::move(f.train_out);
    last_test_out = std::move(f.test_out);
    f.net.reset();
  }
  workers.clear();
  if (!last_train_out) return;  // no size to fit: nothing to publish
  files.add_matrix(last_train_out.get(), setup.train_out_file) &&
      files.add_matrix(train_des.get(), setup.train_des_file) &&
      files.add_matrix(last_test_out.get(), setup.test_out_file) &&
      files.add_matrix(test_des.get(), setup.test_des_file) && files.commit();
}
