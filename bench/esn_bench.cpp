// esn::run and esn::train on the sizes of the language experiments; the
// NumPy counterpart is bench/esn_numpy.py, which also runs this program and
// prints the ratios.
#include "experiments/reservoirs/esn_files.h"
#include "nets/esn.h"
#include "numerics/random_matrix.h"
#include "numerics/random_source.h"
#include "numerics/gsl_errors.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// A scratch working directory for "./lang/states.txt", removed at the end.
struct scratch_workdir {
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::path dir;
  scratch_workdir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "esn-bench-XXXXXX").string();
    dir = mkdtemp(pattern.data());
    std::filesystem::current_path(dir);
  }
  ~scratch_workdir() {
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
  }
};

// Sequences with values in [-1, 1] (hidden activity) and a one-hot teacher.
matrix_owner input_sequence(random_source& random, int rows, int cols) { return random_matrix(random, rows, cols, 1.0); }
matrix_owner teacher_sequence(random_source& random, int rows, int cols) {
  matrix_owner d = make_matrix(rows, cols);
  for (int j = 0; j < cols; ++j) at(d.get(), random.draw() % rows, j) = 1.0;
  return d;
}

// esn::run as key "5" uses it: N = 50, K = 90, L = 9, T = 64,800; the time
// includes writing the 50 x 64,800 state record as text, as the key does.
void BM_esn_run(benchmark::State& state) {
  random_source random;
  const int N = 50, K = 90, L = 9, T = 64800;
  scratch_workdir work;
  random.seed(7);
  matrix_owner u = input_sequence(random, K, T), d = teacher_sequence(random, L, T);
  esn net(random, N, L, K, 0.2, 0.907, 1.0, 1.0, 0.0, false);
  for (auto _ : state) {
    matrix_owner states;
    matrix_owner out = net.run(u.get(), d.get(), T, 0, &states);
    esn_states_write(states.get());
    benchmark::DoNotOptimize(out.get());
  }
}
BENCHMARK(BM_esn_run)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// esn::train, washout 0, on (N, K, L, T) of key "3" (20, 40, 3, 900) and key
// "9" (50, 1390, 3, 151).
void BM_esn_train(benchmark::State& state) {
  random_source random;
  const int N = state.range(0), K = state.range(1), L = state.range(2), T = state.range(3);
  random.seed(11);
  matrix_owner u = input_sequence(random, K, T), d = teacher_sequence(random, L, T);
  esn net(random, N, L, K, 0.2, 0.9, 0.5, 0.5, 0.0, false);
  for (auto _ : state) benchmark::DoNotOptimize(net.train(u.get(), d.get(), 0));
}
BENCHMARK(BM_esn_train)
    ->Args({20, 40, 3, 900})
    ->Args({50, 1390, 3, 151})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  gsl_errors_install();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
