// The multilayer perceptron: fully connected layers, one activation function
// for all of them (optionally a softmax output layer), a constant bias unit
// at the end of every hidden layer, and on-line back-propagation without
// momentum. Its weights are kept in files by numerics/weight_files.h.
#pragma once

#include "nets/activ_function.h"
#include "numerics/gsl_owners.h"
#include "numerics/random_source.h"

#include <memory>
#include <string>
#include <vector>

class mlp {
 public:
  // layer_sizes: unit counts of all layers as doubles (at least two layers,
  // each at least 1), input layer first; each hidden layer's count includes
  // its bias unit. The network keeps the vector and the activation object.
  // Initial weights are random.draw() / 32767.0 - 0.5, drawn for weights[0]
  // first, each matrix row by row.
  mlp(random_source& random, vector_owner layer_sizes, std::unique_ptr<activ_function> activation, bool softmax_output);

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

// A new three-element layer-size vector (a, b, c).
vector_owner layer_sizes_vector(int a, int b, int c);
