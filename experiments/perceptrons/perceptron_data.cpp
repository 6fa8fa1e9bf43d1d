/*
 * Loads two matrices whose columns pair up, input with target, and divides them into training and
 * test columns.
 */
#include "experiments/perceptrons/perceptron_data.h"

#include "numerics/column_split.h"
#include "numerics/matrix_file.h"

bool perceptron_data_read(const perceptron_data& data, perceptron_columns& out) {
  matrix_owner inputs = read_matrix(data.input_file, data.input_rows, data.columns);
  if (!inputs) return false;
  matrix_owner desired = read_matrix(data.desired_file, data.desired_rows, data.columns);
  if (!desired) return false;
  // Done before the split, so the shuffle also decides which columns become test columns.
  if (data.shuffle) shuffle_columns(inputs.get(), desired.get());
  return split_columns(inputs.get(), desired.get(), out.train_in, out.train_des, out.test_in, out.test_des,
                       data.train_fraction);
}
