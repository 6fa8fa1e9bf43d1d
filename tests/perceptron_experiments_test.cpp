#include "experiments/classifier_run.h"
#include "experiments/hidden_size_sweep.h"
#include "experiments/perceptron_experiments.h"
#include "numerics/matrix_file.h"
#include "numerics/random_source.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Values in [-1, 1) from a small fixed generator.
matrix_owner data_matrix(std::size_t rows, std::size_t cols, unsigned salt) {
  matrix_owner m = make_matrix(rows, cols);
  unsigned state = 777u + salt;
  for (std::size_t i = 0; i < rows; ++i)
    for (std::size_t j = 0; j < cols; ++j) {
      state = state * 1103515245u + 12345u;
      gsl_matrix_set(m.get(), i, j, ((state >> 8) % 20000) / 10000.0 - 1.0);
    }
  return m;
}

// One-hot columns, the class of column j being j mod rows shifted by salt.
matrix_owner one_hot(std::size_t rows, std::size_t cols, unsigned salt) {
  matrix_owner m = make_matrix(rows, cols);
  for (std::size_t j = 0; j < cols; ++j) gsl_matrix_set(m.get(), (j * 7 + salt) % rows, j, 1.0);
  return m;
}

void write_data(const std::string& path, const matrix_owner& m) { ASSERT_TRUE(write_matrix(m.get(), path)); }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream s(text);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

// The file is a matrix text file of exactly rows x cols values.
void expect_matrix_file(const std::string& path, std::size_t rows, std::size_t cols) {
  SCOPED_TRACE(path);
  ASSERT_TRUE(fs::exists(path));
  const auto lines = lines_of(read_text(path));
  ASSERT_EQ(lines.size(), rows + 1);
  EXPECT_EQ(lines.back(), "");
  for (std::size_t i = 0; i < rows; ++i) {
    std::istringstream s(lines[i]);
    std::size_t n = 0;
    for (std::string token; s >> token;) ++n;
    ASSERT_EQ(n, cols) << "row " << i;
  }
}

std::size_t line_count(const std::string& path) { return lines_of(read_text(path)).size(); }

std::set<std::string> files_under(const fs::path& dir) {
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files.insert(fs::relative(e.path(), dir).string());
  return files;
}

const std::regex pass_line(R"((\d+)>\d+\.\d{6} \| \d+\.\d{6})");
const std::regex result_lines(
    R"(Testovacia uspesnost: [01]\.\d{6} \nTrenovacia uspesnost: [01]\.\d{6} \ntest chyba: \d+\.\d{6}\n)");

// Runs a routine in dir and returns what it printed.
template <class F>
std::string run_in(const fs::path& dir, F routine) {
  working_dir here(dir);
  testing::internal::CaptureStdout();
  routine();
  return testing::internal::GetCapturedStdout();
}

// Console and files of a classifier run with P = prefix.
void expect_classifier_results(const fs::path& dir, const classifier_setup& s, const std::string& out,
                               std::size_t train_cols, std::size_t test_cols) {
  const std::string p = (dir / s.prefix).string();
  const auto lines = lines_of(out);
  ASSERT_EQ(lines.size(), std::size_t(s.passes) + 3) << out;
  for (int e = 0; e < s.passes; ++e) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[e], m, pass_line)) << lines[e];
    EXPECT_EQ(std::stoi(m[1]), e);
  }
  const std::string tail = out.substr(out.find("Testovacia"));
  EXPECT_TRUE(std::regex_match(tail, result_lines)) << tail;

  const auto errors = lines_of(read_text(p + "error.txt"));
  ASSERT_EQ(errors.size(), std::size_t(s.passes));
  for (const auto& l : errors) EXPECT_TRUE(std::regex_match(l, std::regex(R"(\d+\.\d{6} \d+\.\d{6})"))) << l;

  const std::size_t in = s.input_rows, des = s.desired_rows;
  expect_matrix_file(p + "train_out.txt", des, train_cols);
  expect_matrix_file(p + "train_des.txt", des, train_cols);
  expect_matrix_file(p + "train_in.txt", in, train_cols);
  expect_matrix_file(p + "test_out.txt", des, test_cols);
  expect_matrix_file(p + "test_des.txt", des, test_cols);
  expect_matrix_file(p + "test_in.txt", in, test_cols);
  expect_matrix_file(p + "test_out_max.txt", des, test_cols);
  matrix_owner winners = read_matrix(p + "test_out_max.txt", des, test_cols);
  for (std::size_t j = 0; j < test_cols; ++j) {
    double sum = 0.0;
    for (std::size_t k = 0; k < des; ++k) sum += gsl_matrix_get(winners.get(), k, j);
    EXPECT_LE(sum, 1.0);
  }
  for (std::size_t i = 0; i + 1 < s.layer_sizes.size(); ++i)
    EXPECT_EQ(line_count(p + "save/W_" + std::to_string(i) + ".txt"),
              std::size_t(s.layer_sizes[i] * s.layer_sizes[i + 1]));
  EXPECT_FALSE(fs::exists(p + "save/W_" + std::to_string(s.layer_sizes.size() - 1) + ".txt"));
}

// Every training column is one of the data set's columns, paired with its own desired column.
void expect_columns_paired(const std::string& in_path, const std::string& des_path, const gsl_matrix* in,
                           const gsl_matrix* des, std::size_t cols) {
  matrix_owner got_in = read_matrix(in_path, in->size1, cols);
  matrix_owner got_des = read_matrix(des_path, des->size1, cols);
  ASSERT_TRUE(got_in && got_des);
  std::set<std::size_t> used;
  for (std::size_t j = 0; j < cols; ++j) {
    std::size_t found = in->size2;
    for (std::size_t q = 0; q < in->size2 && found == in->size2; ++q) {
      bool same = true;
      for (std::size_t i = 0; i < in->size1 && same; ++i)
        same = std::fabs(gsl_matrix_get(in, i, q) - gsl_matrix_get(got_in.get(), i, j)) < 1e-12;
      if (same) found = q;
    }
    ASSERT_LT(found, in->size2) << "column " << j;
    EXPECT_TRUE(used.insert(found).second);
    for (std::size_t i = 0; i < des->size1; ++i)
      EXPECT_EQ(gsl_matrix_get(des, i, found), gsl_matrix_get(got_des.get(), i, j));
  }
}

TEST(PerceptronExperiments, ExperimentalClassifierWritesEveryFileAndLine) {
  scratch_dir dir;
  matrix_owner in = data_matrix(25, 216, 1), des = one_hot(3, 216, 0);
  write_data(dir.file("experimental/input.txt"), in);
  write_data(dir.file("experimental/desired.txt"), des);
  random_seed(7);
  const std::string out = run_in(dir.path(), mlp_experimental);
  expect_classifier_results(dir.path(), mlp_experimental_setup, out, 172, 44);
  const std::string p = dir.file("experimental/");
  expect_columns_paired(p + "train_in.txt", p + "train_des.txt", in.get(), des.get(), 172);
  expect_columns_paired(p + "test_in.txt", p + "test_des.txt", in.get(), des.get(), 44);
}

TEST(PerceptronExperiments, LanguageClassifierWithFewerPasses) {
  scratch_dir dir;
  matrix_owner in = data_matrix(20, 216, 2), des = one_hot(6, 216, 1);
  write_data(dir.file("lang/hidden_1.txt"), in);
  write_data(dir.file("lang/desired_1.txt"), des);
  classifier_setup quick = mlp_lang_setup;
  quick.passes = 12;
  random_seed(3);
  const std::string out = run_in(dir.path(), [&] { run_classifier(quick); });
  expect_classifier_results(dir.path(), quick, out, 194, 22);
  // No shuffle before the split: the test columns are the last 22, in order.
  matrix_owner test_in = read_matrix(dir.file("lang/test_in.txt"), 20, 22);
  for (std::size_t j = 0; j < 22; ++j)
    EXPECT_NEAR(gsl_matrix_get(test_in.get(), 5, j), gsl_matrix_get(in.get(), 5, 194 + j), 1e-15);
}

}  // namespace
