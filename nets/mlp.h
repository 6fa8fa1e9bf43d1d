// The multilayer perceptron: fully connected layers, one activation function
// for all of them (optionally a softmax output layer), a constant bias unit
// at the end of every hidden layer, on-line back-propagation without
// momentum, and a weight directory of text files "W_<i>.txt".
#pragma once

#include "nets/activ_function.h"
#include "numerics/gsl_owners.h"
#include "numerics/output_set.h"

#include <memory>
#include <string>
#include <vector>

class mlp {
 public:
  // layer_sizes: unit counts of all layers as doubles (at least two layers,
  // each at least 1), input layer first; each hidden layer's count includes
  // its bias unit. The network keeps the vector and the activation object.
  // Initial weights are random_draw() / 32767.0 - 0.5, drawn for weights[0]
  // first, each matrix row by row.
  mlp(vector_owner layer_sizes, std::unique_ptr<activ_function> activation, bool softmax_output);

  // Outputs for every column of inputs (input_size rows), one column per
  // pattern; replaces hidden with the first hidden layer's activations (the
  // last row of a hidden layer is the bias unit's -1). Wrong input rows:
  // prints one error line and returns null.
  matrix_owner forward(const gsl_matrix* inputs);
  // forward on a one-column matrix holding input.
  vector_owner forward_vector(const gsl_vector* input);

  // One on-line back-propagation step per column, in column order; each
  // pattern sees the weights changed by the one before. desired has
  // output_size rows and at least as many columns as inputs. Wrong shapes:
  // prints one error line and changes nothing.
  void train(const gsl_matrix* inputs, const gsl_matrix* desired, double rate);
  // train on one-column matrices built from input and desired.
  void train_vector(const gsl_vector* input, const gsl_vector* desired, double rate);

  // Writes dir + "W_<i>.txt" for every weight matrix, one "%e\n" value per
  // element in row-major order, each file replaced atomically; missing
  // directories are created. Prints one error line and returns false on a
  // write failure.
  bool save_weights(const std::string& dir);
  // The weight files of save_weights as members of a set of results
  // published together; false once the set has failed.
  bool add_weights(output_set& files, const std::string& dir) const;
  // The registered names of the weight files that add_weights writes.
  static std::vector<std::string> weight_files(const std::string& dir, std::size_t matrices);
  // Reads every weight file of dir; all or nothing. A missing directory or a
  // missing, short or malformed file prints one line and leaves every weight
  // as it was (returns false).
  bool load_weights(const std::string& dir);

  int input_size = 0;
  int output_size = 0;
  vector_owner layer_sizes;
  // weights[i] connects layer i to layer i + 1: layer_sizes[i+1] rows,
  // layer_sizes[i] columns; element (k, m) is the weight from unit m to unit k.
  std::vector<matrix_owner> weights;
  std::unique_ptr<activ_function> activation;
  bool softmax_output = false;
  // Copy of the first hidden layer (the output layer in a two-layer network)
  // from the last forward or forward_vector; null before the first.
  matrix_owner hidden;

 private:
  std::size_t units(std::size_t layer) const;
};

// The weight files of a network with `matrices` weight matrices saved alone
// in dir (save_weights), as a registered set, its journal beside them.
result_set mlp_weight_set(const std::string& dir, std::size_t matrices);


// A new three-element layer-size vector (a, b, c).
vector_owner layer_sizes_vector(int a, int b, int c);
