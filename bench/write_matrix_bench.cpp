// Writing matrix text files: our formatter against a plain fprintf loop,
// the same 1,000,000 numbers, byte for byte the same output, to /dev/null.
#include "numerics/matrix_file.h"
#include "numerics/random_source.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr std::size_t rows = 1000, cols = 1000;

// Values of the kinds the experiments write: weights, errors, one-hot codes.
const gsl_matrix* numbers() {
  static const matrix_owner m = [] {
    matrix_owner m = make_matrix(rows, cols);
    random_source random(9);
    for (std::size_t i = 0; i < rows; ++i)
      for (std::size_t j = 0; j < cols; ++j) {
        const double r = random.draw() / 32767.0 - 0.5;
        at(m.get(), i, j) = (j % 10 == 0) ? std::round(r + 0.5) : (j % 10 == 1) ? r * 1000.0 : std::tanh(r * 3.0);
      }
    return m;
  }();
  return m.get();
}

void plain_fprintf(const gsl_matrix* m, FILE* f) {
  for (std::size_t i = 0; i < m->size1; ++i) {
    for (std::size_t j = 0; j < m->size2; ++j) std::fprintf(f, "%+.25f ", at(m, i, j));
    std::fprintf(f, "\n");
  }
  std::fprintf(f, "\n");
}

// Both writers must give the same bytes, or the comparison means nothing.
bool same_bytes() {
  char* a = nullptr;
  char* b = nullptr;
  std::size_t na = 0, nb = 0;
  FILE* fa = open_memstream(&a, &na);
  FILE* fb = open_memstream(&b, &nb);
  write_matrix_stream(numbers(), fa);
  plain_fprintf(numbers(), fb);
  std::fclose(fa);
  std::fclose(fb);
  const bool same = na == nb && std::string(a, na) == std::string(b, nb);
  std::free(a);
  std::free(b);
  return same;
}

void write_matrix_stream_1e6(benchmark::State& state) {
  if (!same_bytes()) {
    state.SkipWithError("outputs differ");
    return;
  }
  FILE* f = std::fopen("/dev/null", "w");
  for (auto _ : state) write_matrix_stream(numbers(), f);
  std::fclose(f);
  state.SetItemsProcessed(state.iterations() * rows * cols);
}

void fprintf_loop_1e6(benchmark::State& state) {
  FILE* f = std::fopen("/dev/null", "w");
  for (auto _ : state) plain_fprintf(numbers(), f);
  std::fclose(f);
  state.SetItemsProcessed(state.iterations() * rows * cols);
}

BENCHMARK(write_matrix_stream_1e6)->Unit(benchmark::kMillisecond);
BENCHMARK(fprintf_loop_1e6)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
