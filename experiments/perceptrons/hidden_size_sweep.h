// A hidden-size sweep: fit perceptrons 12, nc, outputs for growing nc to a
// recorded data set and report training and test errors per size.
#pragma once

#include "experiments/records/run_record.h"

#include "experiments/perceptrons/perceptron_data.h"
#include "numerics/output_set.h"

#include <string>
#include <vector>

struct sweep_setup {
  std::string name;            // the experiment's, naming its set of results
  std::string dir;             // the data set's directory, where the journal lies
  perceptron_data data;        // 15 input rows read when the file has them; shuffled before every pass too
  std::string error_file;      // paths in the working directory
  std::string train_out_file, train_des_file, test_out_file, test_des_file;
  std::vector<int> hidden_sizes;
  int passes = 0;              // per hidden size
  double rate = 0.0;
};

// Key "a": offline actor fits for growing hidden layers on "./critic/5905/".
void train_actor_offline(random_source& random, run_record& record);
// Key "p": offline critic fits for growing hidden layers on "./critic/5905/".
void train_critic_offline(random_source& random, run_record& record);

extern const sweep_setup actor_sweep_setup;
extern const sweep_setup critic_sweep_setup;

void run_sweep(random_source& random, const sweep_setup& setup, run_record& record);
// The error file and the last size's four matrices, replaced together; the
// journal lies in the data set's directory.
result_set sweep_set(const sweep_setup& setup);
