/*
 * Gives tests temporary directories, small matrices with known contents, a lowered file size limit
 * and a way to run a program and collect what it printed. Objects that change process state put it
 * back in their destructors, so nested ones unwind in reverse order. Program runs pass through one
 * function, which keeps standard input and output in files of a scratch directory. The GSL error
 * handler is installed as a side effect of initialising a namespace-scope constant.
 */
#include "tests/test_support.h"

#include "numerics/gsl_errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

scratch_dir::scratch_dir(const std::filesystem::path& base) {
  // mkdtemp replaces the X's in place, so it needs a writable buffer of our own.
  std::string pattern = (base / "groundlab-test-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  path_ = made ? made : pattern;
}

scratch_dir::~scratch_dir() {
  // With an error code remove_all reports failure without throwing; an exception leaving a
  // destructor would end the test program.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

working_dir::working_dir(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

working_dir::~working_dir() { std::filesystem::current_path(previous_); }

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const std::string& path, const std::string& text) {
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

matrix_owner matrix_of(std::size_t rows, std::size_t cols, std::initializer_list<double> values) {
  matrix_owner m = make_matrix(rows, cols);
  std::size_t k = 0;
  for (double v : values) {
    // Surplus values are dropped. The check also comes before the division, so an empty matrix
    // never divides by zero columns. With 3 columns, k = 4 lands in row 1, column 1.
    if (k >= rows * cols) break;
    gsl_matrix_set(m.get(), k / cols, k % cols, v);
    ++k;
  }
  return m;
}

matrix_owner fixed_pattern_matrix(std::size_t rows, std::size_t cols, unsigned seed) {
  matrix_owner m = make_matrix(rows, cols);
  unsigned state = seed;
  for (std::size_t i = 0; i < rows; ++i)
    for (std::size_t j = 0; j < cols; ++j) {
      // Unsigned arithmetic wraps, so a seed gives the same values on each run. Seed 0 makes the
      // state 12345; shifted by 8 that is 48, and the element becomes 0.0048 - 1 = -0.9952.
      state = state * 1103515245u + 12345u;
      gsl_matrix_set(m.get(), i, j, ((state >> 8) % 20000) / 10000.0 - 1.0);
    }
  return m;
}

double max_difference(const gsl_matrix* a, const gsl_matrix* b) {
  EXPECT_EQ(a->size1, b->size1);
  EXPECT_EQ(a->size2, b->size2);
  // EXPECT_EQ lets the function go on, so this return keeps the loops from indexing outside the
  // smaller matrix.
  if (a->size1 != b->size1 || a->size2 != b->size2) return HUGE_VAL;
  double worst = 0;
  for (std::size_t i = 0; i < a->size1; ++i)
    for (std::size_t j = 0; j < a->size2; ++j) worst = std::max(worst, std::fabs(at(a, i, j) - at(b, i, j)));
  return worst;
}

run_result run_groundlab(const std::string& args, const std::string& input, int seconds) {
  return run_program(GROUNDLAB_BINARY, args, input, seconds);
}

run_result run_program(const std::string& binary, const std::string& args, const std::string& input, int seconds) {
  scratch_dir io;
  const std::string in_path = io.file("stdin.txt");
  const std::string out_path = io.file("stdout.txt");
  write_text(in_path, input);
  // timeout(1) ends the program and its children (its own process group),
  // so that a hung program fails its test instead of blocking the suite.
  const std::string command = "timeout -k 10 " + std::to_string(seconds) + " '" + binary + "' " + args + " < '" +
                              in_path + "' > '" + out_path + "' 2>&1";
  run_result r;
  const int raw = std::system(command.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.output = read_text(out_path);
  // timeout exits with 124 when the limit passes; 137 is 128 + 9, the kill sent 10 seconds later
  // to a program that ignored the first signal.
  if (r.status == 124 || r.status == 137)
    r.output += "\n[test: " + binary + " was stopped after its time limit of " + std::to_string(seconds) + " s]\n";
  return r;
}

namespace {
// Tests see GSL failures as the program does: recorded, never aborting.
const bool gsl_handler_installed = (gsl_errors_install(), true);
}  // namespace

file_size_limit::file_size_limit(unsigned long bytes) {
  previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit;
  getrlimit(RLIMIT_FSIZE, &limit);
  previous_ = limit.rlim_cur;
  // Only the soft limit moves. An unprivileged process may raise it again up to the hard limit,
  // which the destructor relies on.
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

file_size_limit::~file_size_limit() {
  rlimit limit;
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = previous_;
  setrlimit(RLIMIT_FSIZE, &limit);
  // Restored last: under the default action, a write beyond a limit still in force would kill the
  // process.
  std::signal(SIGXFSZ, previous_handler_);
}
