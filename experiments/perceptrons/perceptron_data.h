// The data set a perceptron run learns from and how its columns are split
// into training and test columns; the classifier runs and the hidden-size
// sweeps read theirs alike.
#pragma once

#include "numerics/gsl_owners.h"

#include <string>

struct perceptron_data {
  std::string input_file;         // paths in the working directory
  std::string desired_file;
  int input_rows = 0;
  int desired_rows = 0;
  int columns = 0;
  bool shuffle = false;           // the columns, before the split
  double train_fraction = 0.0;
};

struct perceptron_columns {
  matrix_owner train_in, train_des, test_in, test_des;
};

// Reads both files (a missing or short one: its error line and false),
// shuffles their columns together when asked and splits them.
bool perceptron_data_read(const perceptron_data& data, perceptron_columns& out);
