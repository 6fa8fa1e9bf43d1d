// Key "5" (esn_lang_randstart) end to end on data files of the real sizes,
// against a plain C loop that writes the same 5,184,000 numbers with
// fprintf("%+.25f "). Both are timed in the same run; the counter "ratio" is
// key 5's time over the loop's (the target is at most 0.8). The peak memory
// of key 5 is measured in a child process that does nothing else.
#include "experiments/records/run_record.h"
#include "experiments/reservoirs/esn_experiments.h"
#include "numerics/gsl_errors.h"
#include "numerics/matrix_file.h"
#include "numerics/random_matrix.h"
#include "numerics/random_source.h"
#include "numerics/reservoir_matrix.h"
#include "numerics/workspace_files.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::filesystem::path work_dir;
std::vector<double> written_numbers;  // what key 5 writes, in file order
double key5_peak_mb = 0;

matrix_owner one_hot(random_source& random, std::size_t rows, std::size_t cols) {
  matrix_owner d = make_matrix(rows, cols);
  for (std::size_t j = 0; j < cols; ++j) at(d.get(), random.draw() % rows, j) = 1.0;
  return d;
}

void put(matrix_owner m, const std::string& path) {
  if (!write_matrix(m.get(), path)) std::exit(1);
}

// The inputs of key 5: hidden activity in [-1, 1], one-hot teachers and a
// stored 50-unit network scaled to 0.907.
void make_data() {
  random_source random;
  random.seed(2024);
  put(random_matrix(random, 40, 900, 1.0), lang_lang_hidden_3_randstart_file);
  put(one_hot(random, 3, 900), lang_lang_desired_3_randstart_file);
  put(random_matrix(random, 50, 216, 1.0), lang_lang_hidden_1_file);
  put(one_hot(random, 6, 216), lang_lang_desired_1_file);
  put(one_hot(random, 3, 216), lang_desired_file);
  put(random_matrix(random, 9, 50, 0.5), esn_w_out_file);
  put(random_matrix(random, 50, 90, 0.2), esn_w_in_file);
  put(make_reservoir(random, 50, 0.2, 0.907), esn_w_file);
  put(random_matrix(random, 50, 9, 0.0), esn_w_fb_file);
}

// Runs key 5 with its console lines sent to /dev/null.
void key5_quietly() {
  std::fflush(stdout);
  const int saved = dup(1);
  const int null_fd = open("/dev/null", O_WRONLY);
  dup2(null_fd, 1);
  close(null_fd);
  random_source random(2024);
  run_record record;
  esn_lang_randstart(random, record);
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
}

double key5_peak_rss_mb() {
  const pid_t child = fork();
  if (child == 0) {
    key5_quietly();
    _exit(0);
  }
  int status = 0;
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  return usage.ru_maxrss / 1024.0;  // ru_maxrss is in kilobytes
}

void collect_written_numbers() {
  const std::pair<const char*, std::pair<int, int>> files[] = {
      {lang_states_file, {50, 64800}},
      {lang_out_13_randstart_file, {9, 64800}},
      {lang_out_max_randstart_file, {6, 64800}},
      {lang_des_max_randstart_file, {6, 64800}},
      {lang_des_13_randstart_file, {9, 64800}}};
  for (const auto& [path, size] : files) {
    matrix_owner m = read_matrix(path, size.first, size.second);
    if (!m) std::exit(1);
    written_numbers.insert(written_numbers.end(), m->data, m->data + m->size1 * m->size2);
  }
}

double fprintf_loop_seconds() {
  const auto start = std::chrono::steady_clock::now();
  FILE* f = std::fopen("fprintf_loop.txt", "w");
  for (double x : written_numbers) std::fprintf(f, "%+.25f ", x);
  std::fclose(f);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double key5_seconds() {
  const auto start = std::chrono::steady_clock::now();
  key5_quietly();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_key5_vs_fprintf_loop(benchmark::State& state) {
  double key5_total = 0, loop_total = 0;
  for (auto _ : state) {
    const double key5 = key5_seconds();
    const double loop = fprintf_loop_seconds();
    key5_total += key5;
    loop_total += loop;
    state.SetIterationTime(key5);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["key5_s"] = key5_total / n;
  state.counters["fprintf_loop_s"] = loop_total / n;
  state.counters["ratio"] = key5_total / loop_total;
  state.counters["numbers"] = static_cast<double>(written_numbers.size());
  state.counters["key5_peak_MB"] = key5_peak_mb;
}
BENCHMARK(BM_key5_vs_fprintf_loop)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  gsl_errors_install();
  benchmark::Initialize(&argc, argv);
  std::string pattern = (std::filesystem::temp_directory_path() / "esn-randstart-bench-XXXXXX").string();
  work_dir = mkdtemp(pattern.data());
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(work_dir);
  make_data();
  key5_peak_mb = key5_peak_rss_mb();
  collect_written_numbers();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(work_dir);
  return 0;
}
