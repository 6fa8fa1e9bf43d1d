// groundlab-prepare scene-classifier: trains the network that key "t"
// evaluates and key "c" asks, on the collected scene data set. Nothing in
// the menu trains it; without this both only ever see random weights.
#include "nets/mlp.h"
#include "numerics/column_split.h"
#include "numerics/matrix_file.h"
#include "numerics/scoring.h"
#include "experiments/preparation/prepare_commands.h"
#include "experiments/preparation/prepare_options.h"
#include "experiments/records/run_record.h"
#include "numerics/weight_files.h"
#include "numerics/workspace_files.h"

#include <nlohmann/json.hpp>
#include <cstdio>

// The data is read and split once, and the network then learns from the training part alone, one
// pass at a time, while the test part is only ever scored. Progress is printed about ten times in
// a run. After the last pass both parts are scored again, the weights are saved, and only then are
// the figures recorded, so a failed save leaves none of them behind.
const char* const prepare_scene_classifier_help =
    "usage: groundlab-prepare scene-classifier [--rate R] [--passes N] [--seed S]\n"
    "\n"
    "Reads \"input.txt\" (1501 x 216) and \"desired.txt\" (3 x 216), the scene data set\n"
    "that key g writes, and splits them as key t does: the first 151 columns train,\n"
    "the last 65 stay unseen for t's test. Builds the scene classifier (layers\n"
    "1501, 50, 3, logistic, no softmax) with random weights from the seed S (the\n"
    "clock when absent), trains it by on-line back-propagation for N passes\n"
    "(default 200) at rate R (default 0.05), shuffling the training columns\n"
    "before every pass, reports the training and test success and saves it to\n"
    "\"save/\" (W_0.txt, W_1.txt).\n";

namespace {
constexpr double default_rate = 0.05;
constexpr long long default_passes = 200;
constexpr int inputs_rows = 1501, hidden_units = 50, classes = 3, scenes = 216;
// Of 216 columns this gives 151.2, that is 151 for training and 65 for the test.
constexpr double train_fraction = 0.7;  // key t's split

// Winner-take-all overwrites the outputs in place, so this works on a forward pass of its own and
// returns the share of columns that match the teacher.
double success_after_winner(mlp& net, const gsl_matrix* in, const gsl_matrix* des) {
  matrix_owner out = net.forward(in);
  winner_take_all(out.get());
  return success_rate(des, out.get());
}
}  // namespace

const prepare_usage prepare_scene_classifier_usage = {
    {{"--rate", prepare_value::kind::positive},
     {"--passes", prepare_value::kind::whole, 1, 1000000},
     prepare_seed_option},
    {}};

int prepare_scene_classifier(random_source& random, const prepare_arguments& args, run_record& record) {
  const char* name = "scene-classifier";
  prepare_options options;
  if (!prepare_start(name, prepare_scene_classifier_usage, prepare_scene_classifier_help, args, options)) return 0;
  const double rate = options.positive("--rate", default_rate);
  const long long passes = options.whole("--passes", default_passes);
  // The seed must be set before the network is built from the same source, or a given seed would
  // not fix its starting weights.
  prepare_seed(options, random);

  matrix_owner inputs = read_matrix(top_input_file, inputs_rows, scenes);
  if (!inputs) return 1;
  matrix_owner desired = read_matrix(top_desired_file, classes, scenes);
  if (!desired) return 1;
  matrix_owner train_in, train_des, test_in, test_des;
  // The split comes before any shuffling, so the test columns stay the same ones throughout and
  // never enter training.
  if (!split_columns(inputs.get(), desired.get(), train_in, train_des, test_in, test_des, train_fraction)) return 1;

  mlp net(random, layer_sizes_vector(inputs_rows, hidden_units, classes), std::make_unique<activ_function_logistic>(), false);
  // 200 passes report every 20th. Below 10 the division would give 0, and the remainder in the
  // loop would divide by zero, so every pass reports.
  const long long report_every = passes >= 10 ? passes / 10 : 1;
  for (long long e = 1; e <= passes; ++e) {
    // Inputs and teacher are shuffled in one call because column c of one must stay the partner of
    // column c of the other.
    shuffle_columns(train_in.get(), train_des.get());
    net.train(train_in.get(), train_des.get(), rate);
    // The last pass is reported even when it is no multiple: with 25 passes the interval is 2, and
    // pass 25 still prints.
    if (e % report_every == 0 || e == passes) {
      // The error is taken from the raw outputs, before winner-take-all; the success figures run
      // the network again.
      matrix_owner out = net.forward(train_in.get());
      std::printf("pass %lld/%lld: training error %f, training success %f, test success %f\n", e, passes,
                  rms_error(train_des.get(), out.get()), success_after_winner(net, train_in.get(), train_des.get()),
                  success_after_winner(net, test_in.get(), test_des.get()));
      // Flushed so that progress shows during a long run even when the output goes to a pipe or
      // file.
      std::fflush(stdout);
    }
  }
  const double train_success = success_after_winner(net, train_in.get(), train_des.get());
  const double test_success = success_after_winner(net, test_in.get(), test_des.get());
  if (!save_weights(top_save_dir, net.weights)) return 1;
  record.figure("rate", rate);
  record.figure("passes", passes);
  record.figure("training_success", train_success);
  record.figure("test_success", test_success);
  std::printf("scene classifier: rate %g, %lld passes, training success %f, test success %f, saved to save/\n",
              rate, passes, train_success, test_success);
  return 0;
}
