// A classifier run: train a perceptron for a fixed number of passes, log
// training and test error per pass, save it and report success rates.
#pragma once

#include "experiments/records/run_record.h"

#include "experiments/perceptrons/perceptron_data.h"
#include "numerics/output_set.h"

#include <string>
#include <vector>

struct classifier_setup {
  std::string name;               // the experiment's, naming its set of results
  std::string prefix;             // directory of its results, ending in "/"
  perceptron_data data;
  std::vector<int> layer_sizes;   // hidden sizes include the bias unit
  bool tangent = false;           // tangent activation, else logistic
  bool softmax_output = false;
  int passes = 0;
  double rate = 0.0;
};

// Key "7": scene-code classifier on "./experimental/".
void mlp_experimental(random_source& random, run_record& record);
// Key "w": hidden representations to query words on "./lang/".
void mlp_lang(random_source& random, run_record& record);

// The two runs of the menu.
extern const classifier_setup mlp_experimental_setup;
extern const classifier_setup mlp_lang_setup;

void run_classifier(random_source& random, const classifier_setup& setup, run_record& record);
// Every file a run writes, replaced together; its journal lies in prefix.
result_set classifier_run_set(const classifier_setup& setup);
