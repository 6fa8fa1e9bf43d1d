#include "nets/mlp.h"

#include "numerics/atomic_file.h"
#include "numerics/matrix_file.h"
#include "numerics/random_source.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

// The sums below run over their index in order, one accumulator per result,
// so the numbers are those of the plain textbook loops on every machine; the
// loops are arranged so that the compiler can keep several independent sums
// in flight. On these small layers that beats BLAS calls, whose fixed cost
// dominates and whose summation order differs between CPUs.

namespace {

// The activation kinds as inlinable function objects; `any_kind` goes
// through the virtual calls for kinds the network does not know.
struct tanh_kind {
  double value(double x) const { return tanh_value(x); }
  double derivative(double y) const { return 1.0 - y * y; }
};
struct logistic_kind {
  double value(double x) const { return logistic_value(x); }
  double derivative(double y) const { return y * (1.0 - y); }
};
struct any_kind {
  const activ_function* f;
  double value(double x) const { return f->value(x); }
  double derivative(double y) const { return f->derivative(y); }
};

template <class F>
decltype(auto) with_kind(const activ_function* f, F&& body) {
  if (dynamic_cast<const activ_function_tanh*>(f)) return body(tanh_kind{});
  if (dynamic_cast<const activ_function_logistic*>(f)) return body(logistic_kind{});
  return body(any_kind{f});
}

// out[k] = sum over m of w(k, m) * in[m], each sum from 0 in order of m.
void matrix_times_vector(const gsl_matrix* w, const double* in, double* out) {
  const std::size_t rows = w->size1, cols = w->size2, tda = w->tda;
  std::size_t k = 0;
  for (; k + 4 <= rows; k += 4) {
    const double* r0 = w->data + k * tda;
    const double* r1 = r0 + tda;
    const double* r2 = r1 + tda;
    const double* r3 = r2 + tda;
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (std::size_t m = 0; m < cols; ++m) {
      const double a = in[m];
      s0 += r0[m] * a;
      s1 += r1[m] * a;
      s2 += r2[m] * a;
      s3 += r3[m] * a;
    }
    out[k] = s0;
    out[k + 1] = s1;
    out[k + 2] = s2;
    out[k + 3] = s3;
  }
  for (; k < rows; ++k) {
    const double* r = w->data + k * tda;
    double s = 0.0;
    for (std::size_t m = 0; m < cols; ++m) s += r[m] * in[m];
    out[k] = s;
  }
}

// out[k] = sum over m of w(m, k) * in[m] (the transposed product), each sum
// from 0 in order of m; the inner loop runs along a row of w.
void transposed_times_vector(const gsl_matrix* w, const double* in, double* out) {
  const std::size_t rows = w->size1, cols = w->size2, tda = w->tda;
  for (std::size_t k = 0; k < cols; ++k) out[k] = 0.0;
  for (std::size_t m = 0; m < rows; ++m) {
    const double* r = w->data + m * tda;
    const double d = in[m];
    for (std::size_t k = 0; k < cols; ++k) out[k] += r[k] * d;
  }
}

// w(k, m) += (rate * delta[k]) * act[m] for the first `rows` rows.
void add_outer_product(gsl_matrix* w, std::size_t rows, double rate, const double* delta, const double* act) {
  const std::size_t cols = w->size2, tda = w->tda;
  for (std::size_t k = 0; k < rows; ++k) {
    double* r = w->data + k * tda;
    const double step = rate * delta[k];
    for (std::size_t m = 0; m < cols; ++m) r[m] += step * act[m];
  }
}

// exp(x_j) / sum of exp(x_k), the sum taken in index order.
void softmax_in_place(double* x, std::size_t n) {
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = std::exp(x[i]);
    sum += x[i];
  }
  for (std::size_t i = 0; i < n; ++i) x[i] /= sum;
}

// Work space of one train call: activations and error terms of every layer.
struct train_space {
  std::vector<std::vector<double>> act, delta;
  std::vector<double> sums;
};

// One back-propagation step on the pattern x (input_size values, stride
// x_stride) with target d (stride d_stride).
template <class Kind>
void train_pattern(std::vector<matrix_owner>& weights, bool softmax_output, Kind f, train_space& s,
                   const double* x, std::size_t x_stride, const double* d, std::size_t d_stride, double rate) {
  const std::size_t n_weights = weights.size();  // L - 1
  std::vector<double>& input = s.act[0];
  for (std::size_t m = 0; m < input.size(); ++m) input[m] = x[m * x_stride];

  // Forward pass.
  for (std::size_t j = 0; j < n_weights; ++j) {
    std::vector<double>& out = s.act[j + 1];
    matrix_times_vector(weights[j].get(), s.act[j].data(), out.data());
    const bool last = j + 1 == n_weights;
    if (last && softmax_output) {
      softmax_in_place(out.data(), out.size());
    } else {
      for (double& e : out) e = f.value(e);
    }
    if (!last) out.back() = -1.0;  // bias unit
  }

  // Output error terms.
  {
    const std::vector<double>& y = s.act[n_weights];
    std::vector<double>& delta = s.delta[n_weights];
    for (std::size_t k = 0; k < y.size(); ++k) {
      const double target = d[k * d_stride];
      delta[k] = softmax_output ? target - y[k] : f.derivative(y[k]) * (target - y[k]);
    }
  }
  // Hidden error terms, bias units included, from the weights before this pattern.
  for (std::size_t l = n_weights - 1; l >= 1; --l) {
    const std::vector<double>& a = s.act[l];
    std::vector<double>& delta = s.delta[l];
    transposed_times_vector(weights[l].get(), s.delta[l + 1].data(), s.sums.data());
    for (std::size_t k = 0; k < a.size(); ++k) delta[k] = f.derivative(a[k]) * s.sums[k];
  }

  // Weight changes: every row of the output weights, all but the bias
  // unit's row of the weights into a hidden layer.
  gsl_matrix* out_w = weights[n_weights - 1].get();
  add_outer_product(out_w, out_w->size1, rate, s.delta[n_weights].data(), s.act[n_weights - 1].data());
  for (std::size_t l = n_weights - 1; l >= 1; --l) {
    gsl_matrix* w = weights[l - 1].get();
    add_outer_product(w, w->size1 - 1, rate, s.delta[l].data(), s.act[l - 1].data());
  }
}

void apply_kind_to_matrix(const activ_function* activation, gsl_matrix* z) {
  with_kind(activation, [&](auto f) {
    for (std::size_t i = 0; i < z->size1; ++i) {
      double* row = z->data + i * z->tda;
      for (std::size_t p = 0; p < z->size2; ++p) row[p] = f.value(row[p]);
    }
  });
}

// z(k, p) = sum over m of w(k, m) * a(m, p), each sum from 0 in order of m.
void matrix_times_matrix(const gsl_matrix* w, const gsl_matrix* a, gsl_matrix* z) {
  const std::size_t rows = w->size1, inner = w->size2, cols = a->size2;
  for (std::size_t k = 0; k < rows; ++k) {
    double* zr = z->data + k * z->tda;
    for (std::size_t p = 0; p < cols; ++p) zr[p] = 0.0;
    const double* wr = w->data + k * w->tda;
    for (std::size_t m = 0; m < inner; ++m) {
      const double wkm = wr[m];
      const double* ar = a->data + m * a->tda;
      for (std::size_t p = 0; p < cols; ++p) zr[p] += wkm * ar[p];
    }
  }
}

std::string weight_file(const std::string& dir, std::size_t i) {
  return dir + "W_" + std::to_string(i) + ".txt";
}

}  // namespace

mlp::mlp(vector_owner sizes, std::unique_ptr<activ_function> activation_function, bool softmax)
    : layer_sizes(std::move(sizes)), activation(std::move(activation_function)), softmax_output(softmax) {
  const std::size_t layers = layer_sizes->size;
  input_size = static_cast<int>(gsl_vector_get(layer_sizes.get(), 0));
  output_size = static_cast<int>(gsl_vector_get(layer_sizes.get(), layers - 1));
  for (std::size_t i = 0; i + 1 < layers; ++i) {
    const auto rows = static_cast<std::size_t>(gsl_vector_get(layer_sizes.get(), i + 1));
    const auto cols = static_cast<std::size_t>(gsl_vector_get(layer_sizes.get(), i));
    matrix_owner w(gsl_matrix_alloc(rows, cols));
    for (std::size_t k = 0; k < rows; ++k)
      for (std::size_t m = 0; m < cols; ++m) at(w.get(), k, m) = random_draw() / 32767.0 - 0.5;
    weights.push_back(std::move(w));
  }
}

std::size_t mlp::units(std::size_t layer) const {
  return layer < weights.size() ? weights[layer]->size2 : weights.back()->size1;
}

matrix_owner mlp::forward(const gsl_matrix* inputs) {
  if (inputs->size1 != units(0)) {
    std::printf("ERROR: the network takes %zu input rows, got a %zu x %zu matrix\n", units(0), inputs->size1,
                inputs->size2);
    return nullptr;
  }
  const std::size_t patterns = inputs->size2;
  matrix_owner a = copy_matrix(inputs);
  for (std::size_t i = 0; i < weights.size(); ++i) {
    const bool last = i + 1 == weights.size();
    matrix_owner z(gsl_matrix_alloc(units(i + 1), patterns));
    matrix_times_matrix(weights[i].get(), a.get(), z.get());
    if (last && softmax_output) {
      activation->softmax_columns(z.get());
    } else {
      apply_kind_to_matrix(activation.get(), z.get());
    }
    if (!last) {
      double* bias_row = z->data + (z->size1 - 1) * z->tda;
      for (std::size_t p = 0; p < patterns; ++p) bias_row[p] = -1.0;
    }
    if (i == 0) hidden = copy_matrix(z.get());
    a = std::move(z);
  }
  return a;
}

vector_owner mlp::forward_vector(const gsl_vector* input) {
  if (input->size != units(0)) {
    std::printf("ERROR: the network takes %zu inputs, got a vector of %zu\n", units(0), input->size);
    return nullptr;
  }
  matrix_owner column(gsl_matrix_alloc(input->size, 1));
  for (std::size_t m = 0; m < input->size; ++m) at(column.get(), m, 0) = at(input, m);
  matrix_owner out = forward(column.get());
  vector_owner result(gsl_vector_alloc(out->size1));
  for (std::size_t k = 0; k < out->size1; ++k) at(result.get(), k) = at(out.get(), k, 0);
  return result;
}

namespace {
train_space make_train_space(const mlp& net, std::size_t layers) {
  train_space s;
  s.act.resize(layers);
  s.delta.resize(layers);
  std::size_t widest = 0;
  for (std::size_t l = 0; l < layers; ++l) {
    const std::size_t n = l < net.weights.size() ? net.weights[l]->size2 : net.weights.back()->size1;
    s.act[l].assign(n, 0.0);
    s.delta[l].assign(n, 0.0);
    widest = std::max(widest, n);
  }
  s.sums.assign(widest, 0.0);
  return s;
}
}  // namespace

void mlp::train(const gsl_matrix* inputs, const gsl_matrix* desired, double rate) {
  if (inputs->size1 != units(0) || desired->size1 != units(weights.size()) || desired->size2 < inputs->size2) {
    std::printf("ERROR: the network trains on %zu input rows and %zu desired rows, got %zu x %zu and %zu x %zu\n",
                units(0), units(weights.size()), inputs->size1, inputs->size2, desired->size1, desired->size2);
    return;
  }
  train_space s = make_train_space(*this, weights.size() + 1);
  with_kind(activation.get(), [&](auto f) {
    for (std::size_t p = 0; p < inputs->size2; ++p)
      train_pattern(weights, softmax_output, f, s, inputs->data + p, inputs->tda, desired->data + p, desired->tda,
                    rate);
  });
}

void mlp::train_vector(const gsl_vector* input, const gsl_vector* desired, double rate) {
  if (input->size != units(0) || desired->size != units(weights.size())) {
    std::printf("ERROR: the network trains on %zu inputs and %zu desired values, got %zu and %zu\n", units(0),
                units(weights.size()), input->size, desired->size);
    return;
  }
  train_space s = make_train_space(*this, weights.size() + 1);
  with_kind(activation.get(), [&](auto f) {
    train_pattern(weights, softmax_output, f, s, input->data, input->stride, desired->data, desired->stride, rate);
  });
}

bool mlp::save_weights(const std::string& dir) {
  for (std::size_t i = 0; i < weights.size(); ++i) {
    atomic_file file(weight_file(dir, i));  // creates the directory and its parents
    if (!file.stream()) return false;
    const gsl_matrix* w = weights[i].get();
    for (std::size_t k = 0; k < w->size1; ++k)
      for (std::size_t m = 0; m < w->size2; ++m) std::fprintf(file.stream(), "%e\n", at(w, k, m));
    if (!file.commit()) return false;
  }
  return true;
}

bool mlp::load_weights(const std::string& dir) {
  // The directory the files lie in (the name is a plain prefix, "save/" or
  // "./cacla/actor/").
  std::filesystem::path folder = std::filesystem::path(weight_file(dir, 0)).parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    std::printf("groundlab: no weights in \"%s\"; keeping the current weights\n", dir.c_str());
    return false;
  }
  std::vector<matrix_owner> loaded;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    matrix_owner m = read_matrix(weight_file(dir, i), weights[i]->size1, weights[i]->size2);
    if (!m) return false;
    loaded.push_back(std::move(m));
  }
  for (std::size_t i = 0; i < weights.size(); ++i) gsl_matrix_memcpy(weights[i].get(), loaded[i].get());
  return true;
}

vector_owner layer_sizes_vector(int a, int b, int c) {
  vector_owner v(gsl_vector_alloc(3));
  gsl_vector_set(v.get(), 0, a);
  gsl_vector_set(v.get(), 1, b);
  gsl_vector_set(v.get(), 2, c);
  return v;
}
