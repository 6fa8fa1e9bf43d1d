// Helpers shared by the tests: scratch directories, file contents, running
// the program.
#pragma once

#include "numerics/gsl_owners.h"

#include <filesystem>
#include <initializer_list>
#include <string>

// A fresh empty directory under the system's temporary directory (or under
// `base`), removed with everything in it when the object goes.
class scratch_dir {
 public:
  scratch_dir() : scratch_dir(std::filesystem::temp_directory_path()) {}
  explicit scratch_dir(const std::filesystem::path& base);
  ~scratch_dir();
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Changes the working directory for the lifetime of the object.
class working_dir {
 public:
  explicit working_dir(const std::filesystem::path& dir);
  ~working_dir();

 private:
  std::filesystem::path previous_;
};

std::string read_text(const std::string& path);
void write_text(const std::string& path, const std::string& text);

// A rows x cols matrix from values listed row by row.
matrix_owner matrix_of(std::size_t rows, std::size_t cols, std::initializer_list<double> values);

// A rows x cols matrix of values in [-1, 1) from a small fixed generator
// started at `seed`, independent of the program's random source.
matrix_owner fixed_pattern_matrix(std::size_t rows, std::size_t cols, unsigned seed);

// The largest absolute difference of two equally shaped matrices (a shape
// mismatch fails the test).
double max_difference(const gsl_matrix* a, const gsl_matrix* b);

// Limits the size of every file this process writes to `bytes` for the
// lifetime of the object, with SIGXFSZ ignored: a write beyond it fails with
// EFBIG, as one on a full disk fails with ENOSPC.
class file_size_limit {
 public:
  explicit file_size_limit(unsigned long bytes);
  ~file_size_limit();
  file_size_limit(const file_size_limit&) = delete;
  file_size_limit& operator=(const file_size_limit&) = delete;

 private:
  unsigned long previous_ = 0;
  void (*previous_handler_)(int) = nullptr;
};

struct run_result {
  int status = -1;
  std::string output;  // standard output and standard error together
};

// A program that a test runs is stopped after this long, whatever it does.
inline constexpr int program_time_limit = 600;

// Runs the groundlab program with the arguments (shell-quoted by the caller)
// and the given standard input, stopped after `seconds`.
run_result run_groundlab(const std::string& args, const std::string& input, int seconds = program_time_limit);
// The same for another of the project's programs, given by its path.
run_result run_program(const std::string& binary, const std::string& args, const std::string& input,
                       int seconds = program_time_limit);
