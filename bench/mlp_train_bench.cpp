// On-line training speed: our perceptron against FANN's double-precision
// incremental training, same layer sizes, same data, one epoch per iteration.
//
// Layer sizes: ours count the bias unit inside each hidden layer (12, 70, 1
// has 69 working hidden units plus the bias unit, no input bias); FANN adds a
// bias neuron to every layer but the last, so it is built 12, 69, 1 — the
// same units and (up to FANN's input bias) the same connections. Its
// symmetric sigmoid with steepness 1 is tanh and its sigmoid with steepness
// 0.5 is the logistic, no momentum.
#include "nets/mlp.h"
#include "numerics/random_source.h"

#include <benchmark/benchmark.h>
#include <doublefann.h>

#include <cmath>
#include <vector>

namespace {

struct data_set {
  matrix_owner inputs, desired;                   // one pattern per column
  std::vector<std::vector<double>> in_rows, des_rows;  // one pattern per row, for FANN
};

data_set make_data(std::size_t n_in, std::size_t n_out, std::size_t patterns, bool one_hot) {
  random_source random;
  data_set d;
  d.inputs = make_matrix(n_in, patterns);
  d.desired = make_matrix(n_out, patterns);
  random.seed(42);
  for (std::size_t p = 0; p < patterns; ++p) {
    for (std::size_t i = 0; i < n_in; ++i) at(d.inputs.get(), i, p) = random.draw() / 32767.0 * 2.0 - 1.0;
    for (std::size_t k = 0; k < n_out; ++k)
      at(d.desired.get(), k, p) = one_hot ? (k == p % n_out ? 1.0 : 0.0) : std::tanh(at(d.inputs.get(), k, p) * 1.5);
  }
  for (std::size_t p = 0; p < patterns; ++p) {
    std::vector<double> x(n_in), y(n_out);
    for (std::size_t i = 0; i < n_in; ++i) x[i] = at(d.inputs.get(), i, p);
    for (std::size_t k = 0; k < n_out; ++k) y[k] = at(d.desired.get(), k, p);
    d.in_rows.push_back(x);
    d.des_rows.push_back(y);
  }
  return d;
}

// The "p" sweep's largest network on its 5314 training patterns.
const data_set& critic_data() {
  static const data_set d = make_data(12, 1, 5314, false);
  return d;
}
// The "w" network on its 194 training patterns.
const data_set& lang_data() {
  static const data_set d = make_data(20, 6, 194, true);
  return d;
}

void ours(benchmark::State& state, const data_set& d, int hidden, bool tangent, double rate) {
  random_source random;
  random.seed(1);
  std::unique_ptr<activ_function> f;
  if (tangent) {
    f = std::make_unique<activ_function_tanh>();
  } else {
    f = std::make_unique<activ_function_logistic>();
  }
  mlp net(random, layer_sizes_vector(d.inputs->size1, hidden, d.desired->size1), std::move(f), false);
  for (auto _ : state) {
    net.train(d.inputs.get(), d.desired.get(), rate);
    benchmark::DoNotOptimize(net.weights.back()->data);
  }
  state.SetItemsProcessed(state.iterations() * d.inputs->size2);
}

void fann(benchmark::State& state, const data_set& d, int hidden, bool tangent, double rate) {
  struct fann* ann = fann_create_standard(3, unsigned(d.inputs->size1), unsigned(hidden - 1),
                                          unsigned(d.desired->size1));
  const fann_activationfunc_enum kind = tangent ? FANN_SIGMOID_SYMMETRIC : FANN_SIGMOID;
  const double steepness = tangent ? 1.0 : 0.5;
  fann_set_activation_function_hidden(ann, kind);
  fann_set_activation_function_output(ann, kind);
  fann_set_activation_steepness_hidden(ann, steepness);
  fann_set_activation_steepness_output(ann, steepness);
  fann_set_training_algorithm(ann, FANN_TRAIN_INCREMENTAL);
  fann_set_learning_rate(ann, float(rate));
  fann_set_learning_momentum(ann, 0.0f);
  fann_randomize_weights(ann, -0.5, 0.5);
  for (auto _ : state) {
    for (std::size_t p = 0; p < d.in_rows.size(); ++p)
      fann_train(ann, const_cast<double*>(d.in_rows[p].data()), const_cast<double*>(d.des_rows[p].data()));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * d.in_rows.size());
  fann_destroy(ann);
}

void ours_critic_12_70_1_tanh(benchmark::State& s) { ours(s, critic_data(), 70, true, 0.01); }
void fann_critic_12_70_1_tanh(benchmark::State& s) { fann(s, critic_data(), 70, true, 0.01); }
void ours_lang_20_20_6_logistic(benchmark::State& s) { ours(s, lang_data(), 20, false, 0.08); }
void fann_lang_20_20_6_logistic(benchmark::State& s) { fann(s, lang_data(), 20, false, 0.08); }

BENCHMARK(ours_critic_12_70_1_tanh)->Unit(benchmark::kMillisecond);
BENCHMARK(fann_critic_12_70_1_tanh)->Unit(benchmark::kMillisecond);
BENCHMARK(ours_lang_20_20_6_logistic)->Unit(benchmark::kMicrosecond);
BENCHMARK(fann_lang_20_20_6_logistic)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
