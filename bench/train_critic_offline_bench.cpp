// Key "p" as a whole: the critic's hidden-size sweep (14 sizes, 250 passes
// over 5314 patterns each) on a synthetic 12 x 5905 data set, reading and
// writing its files in a temporary working directory. One run takes tens of
// seconds, so it is measured once.
#include "experiments/perceptrons/hidden_size_sweep.h"
#include "experiments/records/run_record.h"
#include "numerics/matrix_file.h"
#include "numerics/random_source.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

void key_p_whole_sweep(benchmark::State& state) {
  random_source random;
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "groundlab-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    state.SkipWithError("no temporary directory");
    return;
  }
  const fs::path dir = pattern;
  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  matrix_owner in = make_matrix(12, 5905), des = make_matrix(1, 5905);
  random.seed(3);
  for (std::size_t p = 0; p < 5905; ++p) {
    for (std::size_t i = 0; i < 12; ++i) at(in.get(), i, p) = random.draw() / 32767.0 * 2.0 - 1.0;
    at(des.get(), 0, p) = std::tanh(2.0 * at(in.get(), 0, p) * at(in.get(), 1, p) * at(in.get(), 2, p) + 0.3 * at(in.get(), 3, p));
  }
  write_matrix(in.get(), "critic/5905/critic_input.txt");
  write_matrix(des.get(), "critic/5905/critic_desired.txt");
  for (auto _ : state) {
    random.seed(1);
    run_record record;
    train_critic_offline(random, record);
  }
  std::fflush(stdout);
  fs::current_path(previous);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

BENCHMARK(key_p_whole_sweep)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
