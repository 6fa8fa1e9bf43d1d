#include "nets/mlp.h"

#include "numerics/failure_line.h"
#include "numerics/random_source.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// The sums below run over their index in order, one accumulator per result,
// so the numbers are those of the plain textbook loops on every machine; the
// loops are arranged so that the compiler can keep several independent sums
// in flight. On these small layers that beats BLAS calls, whose fixed cost
// dominates and whose summation order differs between CPUs.

// The loops over the weights also get an AVX2 build chosen at load time on
// CPUs that have it: four doubles per instruction, the same operations in
// the same order (AVX2 alone brings no fused multiply-add, so every product
// is rounded before its sum as in the plain loops).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define GROUNDLAB_WIDE __attribute__((target_clones("avx2", "default")))
#else
#define GROUNDLAB_WIDE
#endif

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

// During a train call each weight matrix is worked on as a transposed copy
// wt (wt[m * stride + k] = w(k, m)), so that the forward sums and the weight
// changes run along contiguous memory over the receiving units k, which the
// compiler vectorises while every single sum still runs over m in order. The
// stride is rows rounded up to four; the padding lanes hold zeros that are
// never changed and whose sums are never read.
struct layer_work {
  std::size_t rows = 0, cols = 0, stride = 0;  // rows and cols of the weight matrix
  std::vector<double> wt;
};

void load_transposed(const gsl_matrix* w, layer_work& l) {
  l.rows = w->size1;
  l.cols = w->size2;
  l.stride = (l.rows + 3) / 4 * 4;
  l.wt.assign(l.stride * l.cols, 0.0);
  for (std::size_t k = 0; k < l.rows; ++k)
    for (std::size_t m = 0; m < l.cols; ++m) l.wt[m * l.stride + k] = w->data[k * w->tda + m];
}

void store_transposed(const layer_work& l, gsl_matrix* w) {
  for (std::size_t k = 0; k < l.rows; ++k)
    for (std::size_t m = 0; m < l.cols; ++m) w->data[k * w->tda + m] = l.wt[m * l.stride + k];
}

// Four doubles as one value; GCC and Clang map the element-wise operations
// to whatever vector instructions the clone is built for.
// The helpers are always inlined, so the warning about passing such values
// between functions built for different instruction sets does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

typedef double four_doubles __attribute__((vector_size(32)));

__attribute__((always_inline)) inline four_doubles load4(const double* p) {
  four_doubles v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

__attribute__((always_inline)) inline void store4(double* p, four_doubles v) { std::memcpy(p, &v, sizeof v); }

// out[k] = sum over m of w(k, m) * in[m] for k < stride, each sum from 0 in
// order of m (lane by lane). Eight or four sums at a time stay in registers
// while m runs.
GROUNDLAB_WIDE void forward_sums(const layer_work& l, const double* __restrict in, double* __restrict out) {
  const std::size_t stride = l.stride, cols = l.cols;
  const double* wt = l.wt.data();
  std::size_t k = 0;
  for (; k + 8 <= stride; k += 8) {
    four_doubles s0 = {0.0, 0.0, 0.0, 0.0}, s1 = {0.0, 0.0, 0.0, 0.0};
    const double* c = wt + k;
    for (std::size_t m = 0; m < cols; ++m, c += stride) {
      const double a = in[m];
      s0 += load4(c) * a;
      s1 += load4(c + 4) * a;
    }
    store4(out + k, s0);
    store4(out + k + 4, s1);
  }
  if (k < stride) {  // four left
    four_doubles s0 = {0.0, 0.0, 0.0, 0.0};
    const double* c = wt + k;
    for (std::size_t m = 0; m < cols; ++m, c += stride) s0 += load4(c) * in[m];
    store4(out + k, s0);
  }
}

#pragma GCC diagnostic pop

// out[m] = sum over k of w(k, m) * delta[k] (the error flowing back to unit
// m), each sum from 0 in order of k; four sums at a time keep the adds busy.
GROUNDLAB_WIDE void backward_sums(const layer_work& l, const double* __restrict delta, double* __restrict out) {
  const std::size_t rows = l.rows, cols = l.cols, stride = l.stride;
  const double* wt = l.wt.data();
  std::size_t m = 0;
  for (; m + 4 <= cols; m += 4) {
    const double* r0 = wt + m * stride;
    const double* r1 = r0 + stride;
    const double* r2 = r1 + stride;
    const double* r3 = r2 + stride;
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (std::size_t k = 0; k < rows; ++k) {
      const double d = delta[k];
      s0 += r0[k] * d;
      s1 += r1[k] * d;
      s2 += r2[k] * d;
      s3 += r3[k] * d;
    }
    out[m] = s0;
    out[m + 1] = s1;
    out[m + 2] = s2;
    out[m + 3] = s3;
  }
  for (; m < cols; ++m) {
    const double* r = wt + m * stride;
    double s = 0.0;
    for (std::size_t k = 0; k < rows; ++k) s += r[k] * delta[k];
    out[m] = s;
  }
}

// w(k, m) += step[k] * act[m] for k < rows, where step[k] = rate * delta[k].
GROUNDLAB_WIDE void add_changes(layer_work& l, std::size_t rows, const double* __restrict step,
                                const double* __restrict act) {
  double* __restrict wt = l.wt.data();
  const std::size_t stride = l.stride;
  if (rows == 1) {
    for (std::size_t m = 0; m < l.cols; ++m) wt[m * stride] += step[0] * act[m];
    return;
  }
  for (std::size_t m = 0; m < l.cols; ++m) {
    const double a = act[m];
    double* __restrict column = wt + m * stride;
    for (std::size_t k = 0; k < rows; ++k) column[k] += step[k] * a;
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

// Work space of one train call: the transposed weights, activations and
// error terms of every layer.
struct train_space {
  std::vector<layer_work> layers;
  std::vector<std::vector<double>> act, delta;
  std::vector<double> pre, sums, step;  // pre: a layer's sums before the activation
};

// One back-propagation step on the pattern x (input_size values, stride
// x_stride) with target d (stride d_stride).
template <class Kind>
void train_pattern(train_space& s, bool softmax_output, Kind f, const double* x, std::size_t x_stride,
                   const double* d, std::size_t d_stride, double rate) {
  const std::size_t n_weights = s.layers.size();  // L - 1
  std::vector<double>& input = s.act[0];
  for (std::size_t m = 0; m < input.size(); ++m) input[m] = x[m * x_stride];

  // Forward pass.
  for (std::size_t j = 0; j < n_weights; ++j) {
    std::vector<double>& out = s.act[j + 1];
    forward_sums(s.layers[j], s.act[j].data(), s.pre.data());
    const bool last = j + 1 == n_weights;
    if (last && softmax_output) {
      for (std::size_t k = 0; k < out.size(); ++k) out[k] = s.pre[k];
      softmax_in_place(out.data(), out.size());
    } else {
      // A hidden layer's bias unit is overwritten below; its value is never used.
      const std::size_t n = last ? out.size() : out.size() - 1;
      for (std::size_t k = 0; k < n; ++k) out[k] = f.value(s.pre[k]);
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
    backward_sums(s.layers[l], s.delta[l + 1].data(), s.sums.data());
    for (std::size_t k = 0; k < a.size(); ++k) delta[k] = f.derivative(a[k]) * s.sums[k];
  }

  // Weight changes: every row of the output weights, all but the bias
  // unit's row of the weights into a hidden layer.
  for (std::size_t l = n_weights; l >= 1; --l) {
    layer_work& w = s.layers[l - 1];
    const std::size_t rows = l == n_weights ? w.rows : w.rows - 1;
    const double* delta = s.delta[l].data();
    for (std::size_t k = 0; k < rows; ++k) s.step[k] = rate * delta[k];
    add_changes(w, rows, s.step.data(), s.act[l - 1].data());
  }
}

// The activation on the first `rows` rows of z.
void apply_kind_to_rows(const activ_function* activation, gsl_matrix* z, std::size_t rows) {
  with_kind(activation, [&](auto f) {
    for (std::size_t i = 0; i < rows; ++i) {
      double* row = z->data + i * z->tda;
      for (std::size_t p = 0; p < z->size2; ++p) row[p] = f.value(row[p]);
    }
  });
}

// z(k, p) = sum over m of w(k, m) * a(m, p), each sum from 0 in order of m.
GROUNDLAB_WIDE void matrix_times_matrix(const gsl_matrix* w, const gsl_matrix* a, gsl_matrix* z) {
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

}  // namespace

mlp::mlp(random_source& random, vector_owner sizes, std::unique_ptr<activ_function> activation_function, bool softmax)
    : layer_sizes(std::move(sizes)), activation(std::move(activation_function)), softmax_output(softmax) {
  const std::size_t layers = layer_sizes->size;
  input_size = static_cast<int>(gsl_vector_get(layer_sizes.get(), 0));
  output_size = static_cast<int>(gsl_vector_get(layer_sizes.get(), layers - 1));
  for (std::size_t i = 0; i + 1 < layers; ++i) {
    const auto rows = static_cast<std::size_t>(gsl_vector_get(layer_sizes.get(), i + 1));
    const auto cols = static_cast<std::size_t>(gsl_vector_get(layer_sizes.get(), i));
    matrix_owner w(gsl_matrix_alloc(rows, cols));
    for (std::size_t k = 0; k < rows; ++k)
      for (std::size_t m = 0; m < cols; ++m) at(w.get(), k, m) = random.draw() / 32767.0 - 0.5;
    weights.push_back(std::move(w));
  }
}

std::size_t mlp::units(std::size_t layer) const {
  return layer < weights.size() ? weights[layer]->size2 : weights.back()->size1;
}

matrix_owner mlp::forward(const gsl_matrix* inputs) {
  if (inputs->size1 != units(0)) {
    failure_line("ERROR: the network takes %zu input rows, got a %zu x %zu matrix\n", units(0), inputs->size1,
                 inputs->size2);
    return nullptr;
  }
  const std::size_t patterns = inputs->size2;
  const gsl_matrix* a = inputs;  // never written, so no copy
  matrix_owner z;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    const bool last = i + 1 == weights.size();
    matrix_owner next(gsl_matrix_alloc(units(i + 1), patterns));
    matrix_times_matrix(weights[i].get(), a, next.get());
    z = std::move(next);
    a = z.get();
    if (last && softmax_output) {
      activation->softmax_columns(z.get());
    } else {
      // A hidden layer's bias row is overwritten below.
      apply_kind_to_rows(activation.get(), z.get(), last ? z->size1 : z->size1 - 1);
    }
    if (!last) {
      double* bias_row = z->data + (z->size1 - 1) * z->tda;
      for (std::size_t p = 0; p < patterns; ++p) bias_row[p] = -1.0;
    }
    if (i == 0) hidden = copy_matrix(z.get());
  }
  return z;
}

vector_owner mlp::forward_vector(const gsl_vector* input) {
  if (input->size != units(0)) {
    failure_line("ERROR: the network takes %zu inputs, got a vector of %zu\n", units(0), input->size);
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
train_space make_train_space(const std::vector<matrix_owner>& weights) {
  train_space s;
  const std::size_t layers = weights.size() + 1;
  s.layers.resize(weights.size());
  s.act.resize(layers);
  s.delta.resize(layers);
  std::size_t widest = 0;
  for (std::size_t l = 0; l < layers; ++l) {
    const std::size_t n = l < weights.size() ? weights[l]->size2 : weights.back()->size1;
    s.act[l].assign(n, 0.0);
    s.delta[l].assign(n, 0.0);
    widest = std::max(widest, n);
  }
  for (std::size_t j = 0; j < weights.size(); ++j) load_transposed(weights[j].get(), s.layers[j]);
  s.pre.assign((widest + 3) / 4 * 4, 0.0);
  s.sums.assign(widest, 0.0);
  s.step.assign(widest, 0.0);
  return s;
}

void finish_train_space(const train_space& s, std::vector<matrix_owner>& weights) {
  for (std::size_t j = 0; j < weights.size(); ++j) store_transposed(s.layers[j], weights[j].get());
}
}  // namespace

void mlp::train(const gsl_matrix* inputs, const gsl_matrix* desired, double rate) {
  if (inputs->size1 != units(0) || desired->size1 != units(weights.size()) || desired->size2 < inputs->size2) {
    failure_line("ERROR: the network trains on %zu input rows and %zu desired rows, got %zu x %zu and %zu x %zu\n",
                 units(0), units(weights.size()), inputs->size1, inputs->size2, desired->size1, desired->size2);
    return;
  }
  train_space s = make_train_space(weights);
  with_kind(activation.get(), [&](auto f) {
    for (std::size_t p = 0; p < inputs->size2; ++p)
      train_pattern(s, softmax_output, f, inputs->data + p, inputs->tda, desired->data + p, desired->tda, rate);
  });
  finish_train_space(s, weights);
}

void mlp::train_vector(const gsl_vector* input, const gsl_vector* desired, double rate) {
  if (input->size != units(0) || desired->size != units(weights.size())) {
    failure_line("ERROR: the network trains on %zu inputs and %zu desired values, got %zu and %zu\n", units(0),
                 units(weights.size()), input->size, desired->size);
    return;
  }
  train_space s = make_train_space(weights);
  with_kind(activation.get(), [&](auto f) {
    train_pattern(s, softmax_output, f, input->data, input->stride, desired->data, desired->stride, rate);
  });
  finish_train_space(s, weights);
}

vector_owner layer_sizes_vector(int a, int b, int c) {
  vector_owner v(gsl_vector_alloc(3));
  gsl_vector_set(v.get(), 0, a);
  gsl_vector_set(v.get(), 1, b);
  gsl_vector_set(v.get(), 2, c);
  return v;
}
