/*
 * Runs the four reservoir experiments on small generated data sets in a scratch directory and
 * checks the files they leave and the text they print. The fixture writes the inputs from a seeded
 * generator; a test then seeds that generator again, captures a routine's output, reads the result
 * files back and works out the expected numbers itself from them and the inputs. The routines take
 * their inputs and leave their results under fixed relative paths, so the working directory is the
 * state that fixture, routine and checks share. The last test needs none of this data: it drives
 * the whole program through its menu in an empty directory.
 */
#include "experiments/reservoirs/esn_experiments.h"
#include "numerics/matrix_file.h"
#include "numerics/random_matrix.h"
#include "numerics/random_source.h"
#include "numerics/reservoir_matrix.h"
#include "numerics/scoring.h"
#include "numerics/spectral_radius.h"
#include "tests/test_support.h"
#include "tests/support/capture.h"
#include "tests/support/one_hot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Rows and columns of a matrix text file as laid out: one line per row, the
// same number of values on each, then the empty last line.
std::pair<std::size_t, std::size_t> shape_of(const std::string& path) {
  std::istringstream in(read_text(path));
  std::string line;
  std::size_t rows = 0, cols = 0;
  bool ended = false;
  while (std::getline(in, line)) {
    // Only the end of the file may be empty: a row that follows an empty line fails below, and a
    // file without that last empty line fails after the loop.
    if (line.empty()) {
      ended = true;
      continue;
    }
    EXPECT_FALSE(ended) << path << ": a row after the empty line";
    std::istringstream values(line);
    std::string v;
    std::size_t n = 0;
    while (values >> v) ++n;
    // The first row sets the width that the later rows are held to.
    if (rows == 0) cols = n;
    EXPECT_EQ(n, cols) << path << " row " << rows;
    ++rows;
  }
  EXPECT_TRUE(ended) << path;
  return {rows, cols};
}

using shape = std::pair<std::size_t, std::size_t>;

// A working directory with every data file of the four experiments at its
// stated size.
class EsnExperimentsTest : public testing::Test {
 protected:
  scratch_dir dir;
  // Declared after dir because members are built in order and this one needs dir's path; it is
  // also undone first, before the scratch directory goes.
  working_dir in{dir.path()};
  random_source random;

  void SetUp() override {
    // All inputs come from this one sequence, so adding or reordering a put changes the contents
    // of those after it.
    random.seed(2024);
    put(random_matrix(random, 50, 216, 1.0), "./lang/lang_hidden_1.txt");
    put(one_hot(random, 6, 216), "./lang/lang_desired_1.txt");
    put(random_matrix(random, 40, 900, 1.0), "./lang/lang_hidden_3.txt");
    put(one_hot(random, 3, 900), "./lang/lang_desired_3.txt");
    put(random_matrix(random, 1390, 216, 0.5), "input.txt");
    put(one_hot(random, 3, 216), "desired.txt");
  }

  // The inputs of key "5", including a stored network.
  void put_randstart_files() {
    // Seeded anew, so these files do not depend on how much was drawn before the call.
    random.seed(77);
    put(random_matrix(random, 40, 900, 1.0), "./lang/lang_hidden_3_randstart.txt");
    put(one_hot(random, 3, 900), "./lang/lang_desired_3_randstart.txt");
    matrix_owner s = one_hot(random, 3, 216);
    // Overwrites two columns of the one-hot matrix with cases it would not hold by itself: column
    // 0 becomes 0, 0, 0 and column 1 becomes 0, 1, 1.
    for (std::size_t r = 0; r < 3; ++r) {
      gsl_matrix_set(s.get(), r, 0, 0.0);        // scene 0: no location marked, takes 0
      gsl_matrix_set(s.get(), r, 1, r ? 1 : 0);  // scene 1: rows 1 and 2 marked, takes 2
    }
    put(std::move(s), "./lang/desired.txt");
    // The stored sizes must fit the data: 50 units, 90 inputs (the 40 rows of
    // lang_hidden_3_randstart and the 50 of lang_hidden_1) and 9 outputs (3 and 6 teacher rows).
    put(random_matrix(random, 9, 50, 0.5), "./esn/W_out.txt");
    put(random_matrix(random, 50, 90, 0.2), "./esn/W_in.txt");
    put(make_reservoir(random, 50, 0.2, 0.907), "./esn/W.txt");
    put(random_matrix(random, 50, 9, 0.0), "./esn/W_fb.txt");
  }

  // Takes the matrix over, so a named one must be moved in. A failed write returns from put alone:
  // in SetUp the test body is then skipped, but when put_randstart_files is called from a body,
  // that body goes on.
  static void put(matrix_owner m, const std::string& path) { ASSERT_TRUE(write_matrix(m.get(), path)); }
};

TEST_F(EsnExperimentsTest, LanguageKeysOneAndThreeWriteEveryFile) {
  // The order of each list matters: the checks below take entry 0 as the output, 1 as the teacher
  // and 2 as the reservoir.
  struct { const char* name; void (*routine)(random_source&, run_record&); std::vector<std::pair<std::string, shape>> files; } cases[] = {
      {"esn_lang_1", esn_lang_1,
       {{"./lang/out_1.txt", {6, 216}}, {"./lang/des_1.txt", {6, 216}}, {"./lang/res_1.txt", {100, 100}},
        {"./lang/wout_1.txt", {6, 100}}, {"./lang/states.txt", {100, 216}}}},
      {"esn_lang_3", esn_lang_3,
       {{"./lang/out_3.txt", {3, 900}}, {"./lang/des_3.txt", {3, 900}}, {"./lang/res_3.txt", {20, 20}},
        {"./lang/wout_3.txt", {3, 20}}, {"./lang/states.txt", {20, 900}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    random.seed(1);
    EXPECT_EQ(capture(c.routine, random), "training \nruning \ndone \n");
    // Checked inside the loop because both keys write ./lang/states.txt: it is 100 by 216 after
    // key 1 and 20 by 900 after key 3.
    for (const auto& [path, expected] : c.files) EXPECT_EQ(shape_of(path), expected) << path;
    // The teacher is written back as read.
    const std::string des = c.files[1].first;
    EXPECT_EQ(read_text(des), read_text(des == "./lang/des_1.txt" ? "./lang/lang_desired_1.txt"
                                                                  : "./lang/lang_desired_3.txt"));
    // A fixed seed repeats the run exactly; another seed does not.
    const std::string out = read_text(c.files[0].first), res = read_text(c.files[2].first);
    random.seed(1);
    capture(c.routine, random);
    EXPECT_EQ(read_text(c.files[0].first), out);
    EXPECT_EQ(read_text(c.files[2].first), res);
    random.seed(2);
    capture(c.routine, random);
    EXPECT_NE(read_text(c.files[2].first), res);
  }
  // Key "1" scales its reservoir to 0.009755 (not 0.9755), key "3" to 0.97.
  matrix_owner res_1 = read_matrix("./lang/res_1.txt", 100, 100), res_3 = read_matrix("./lang/res_3.txt", 20, 20);
  // These files are left from the runs with seed 2; the radius is set by the scaling, so it holds
  // for any seed.
  ASSERT_TRUE(res_1 && res_3);
  EXPECT_NEAR(getAbsMaxEig(res_1.get()), 0.009755, 1e-12);
  EXPECT_NEAR(getAbsMaxEig(res_3.get()), 0.97, 1e-12);
}

TEST_F(EsnExperimentsTest, LingvScoresTheTestColumnsFirst) {
  random.seed(5);
  const std::string out = capture(esn_lingv, random);
  // The 216 columns split into 151 for training and 65 for testing. The states file has 65
  // columns, so it belongs to the test run.
  const std::vector<std::pair<std::string, shape>> files = {
      {"./esn_lingv/train_out.txt", {3, 151}}, {"./esn_lingv/train_des.txt", {3, 151}},
      {"./esn_lingv/train_in.txt", {1390, 151}}, {"./esn_lingv/test_out.txt", {3, 65}},
      {"./esn_lingv/test_des.txt", {3, 65}},    {"./esn_lingv/test_in.txt", {1390, 65}},
      {"test_out_max.txt", {3, 65}},            {"./lang/states.txt", {50, 65}}};
  for (const auto& [path, expected] : files) EXPECT_EQ(shape_of(path), expected) << path;

  matrix_owner test_des = read_matrix("./esn_lingv/test_des.txt", 3, 65);
  matrix_owner test_max = read_matrix("test_out_max.txt", 3, 65);
  matrix_owner test_raw = read_matrix("./esn_lingv/test_out.txt", 3, 65);
  matrix_owner train_des = read_matrix("./esn_lingv/train_des.txt", 3, 151);
  matrix_owner train_raw = read_matrix("./esn_lingv/train_out.txt", 3, 151);
  ASSERT_TRUE(test_des && test_max && test_raw && train_des && train_raw);
  winner_take_all(test_raw.get());  // the raw outputs were written before the winners were taken
  // The recomputed winners are written by the same writer and compared as text, which covers
  // layout as well as values.
  EXPECT_EQ(read_text("test_out_max.txt"), [&] {
    write_matrix(test_raw.get(), "again.txt");
    return read_text("again.txt");
  }());
  // No file holds the training winners, so they are taken here, in place, from the raw training
  // outputs.
  winner_take_all(train_raw.get());
  char expected[200];
  std::snprintf(expected, sizeof expected, "training \nruning \nTestovacia uspesnost: %f \nTrenovacia uspesnost: %f \n",
                success_rate(test_des.get(), test_max.get()), success_rate(train_des.get(), train_raw.get()));
  EXPECT_EQ(out, expected);
  // The split keeps the column order: the test inputs are columns 151 ... 215.
  matrix_owner input = read_matrix("input.txt", 1390, 216), test_in = read_matrix("./esn_lingv/test_in.txt", 1390, 65);
  EXPECT_EQ(gsl_matrix_get(test_in.get(), 7, 0), gsl_matrix_get(input.get(), 7, 151));
}

TEST_F(EsnExperimentsTest, RandstartBuildsSceneBlocksAndScoresTheQueryWords) {
  put_randstart_files();
  random.seed(3);
  const std::string out = capture(esn_lang_randstart, random);
  // 216 scenes of 300 columns each make the 64800 columns.
  const std::vector<std::pair<std::string, shape>> files = {
      {"./lang/out_13_randstart.txt", {9, 64800}}, {"./lang/out_max_randstart.txt", {6, 64800}},
      {"./lang/des_max_randstart.txt", {6, 64800}}, {"./lang/des_13_randstart.txt", {9, 64800}},
      {"./lang/states.txt", {50, 64800}}};
  for (const auto& [path, expected] : files) EXPECT_EQ(shape_of(path), expected) << path;

  matrix_owner d = read_matrix("./lang/des_13_randstart.txt", 9, 64800);
  matrix_owner p3 = read_matrix("./lang/lang_desired_3_randstart.txt", 3, 900);
  matrix_owner d1 = read_matrix("./lang/lang_desired_1.txt", 6, 216);
  matrix_owner s = read_matrix("./lang/desired.txt", 3, 216);
  ASSERT_TRUE(d && p3 && d1 && s);
  for (std::size_t i = 0; i < 216; ++i) {
    // Row 2 is asked before row 1, so the highest marked row wins, and a column with no mark gives
    // 0.
    std::size_t location = gsl_matrix_get(s.get(), 2, i) == 1.0 ? 2 : gsl_matrix_get(s.get(), 1, i) == 1.0 ? 1 : 0;
    if (i == 0) {
      ASSERT_EQ(location, 0u);
    }
    if (i == 1) {
      ASSERT_EQ(location, 2u);
    }
    for (std::size_t k = 0; k < 300; ++k) {
      // The 900 teacher columns are 3 actions of 3 locations of 100 columns. Scene 1 has location
      // 2, so its k = 150 is column j = 450, action 1, and must equal teacher column 300 + 200 +
      // 50 = 550.
      const std::size_t j = 300 * i + k, action = k / 100;
      for (std::size_t r = 0; r < 3; ++r)
        ASSERT_EQ(gsl_matrix_get(d.get(), r, j), gsl_matrix_get(p3.get(), r, 300 * action + 100 * location + k % 100))
            << "scene " << i << " column " << j;
      // Rows 3 to 8 repeat the scene's own column of lang_desired_1 through its whole block.
      for (std::size_t r = 0; r < 6; ++r) ASSERT_EQ(gsl_matrix_get(d.get(), 3 + r, j), gsl_matrix_get(d1.get(), r, i));
    }
  }
  // The winners of output rows 3 ... 8, and the teacher's same rows.
  matrix_owner raw = read_matrix("./lang/out_13_randstart.txt", 9, 64800);
  matrix_owner winners = read_matrix("./lang/out_max_randstart.txt", 6, 64800);
  matrix_owner des_max = read_matrix("./lang/des_max_randstart.txt", 6, 64800);
  ASSERT_TRUE(raw && winners && des_max);
  // The view shares raw's storage: taking the winners changes rows 3 to 8 of raw itself, and raw
  // must outlive the view.
  gsl_matrix_view words = gsl_matrix_submatrix(raw.get(), 3, 0, 6, 64800);
  winner_take_all(&words.matrix);
  // Samples 669 columns. As 97 shares no factor with 300, the samples still fall on every position
  // within a scene's block.
  for (std::size_t j = 0; j < 64800; j += 97)
    for (std::size_t r = 0; r < 6; ++r) {
      ASSERT_EQ(gsl_matrix_get(winners.get(), r, j), gsl_matrix_get(&words.matrix, r, j));
      ASSERT_EQ(gsl_matrix_get(des_max.get(), r, j), gsl_matrix_get(d.get(), 3 + r, j));
    }
  char expected[120];
  std::snprintf(expected, sizeof expected, "runing \nTrenovacia uspesnost: %f \ndone \n",
                success_rate(des_max.get(), winners.get()));
  EXPECT_EQ(out, expected);
}

// With one input absent: one line naming it, no result file written, an
// existing one untouched.
TEST_F(EsnExperimentsTest, AMissingInputWritesNothing) {
  put_randstart_files();
  // The first result of each case is filled with old text beforehand and must keep it; the others
  // must not come into being.
  struct { const char* name; void (*routine)(random_source&, run_record&); const char* missing; std::vector<std::string> results; } cases[] = {
      {"key 1", esn_lang_1, "./lang/lang_hidden_1.txt",
       {"./lang/out_1.txt", "./lang/des_1.txt", "./lang/res_1.txt", "./lang/wout_1.txt"}},
      {"key 3", esn_lang_3, "./lang/lang_desired_3.txt",
       {"./lang/out_3.txt", "./lang/des_3.txt", "./lang/res_3.txt", "./lang/wout_3.txt"}},
      {"key 9", esn_lingv, "desired.txt",
       {"./esn_lingv/train_out.txt", "./esn_lingv/test_in.txt", "test_out_max.txt"}},
      {"key 5 data", esn_lang_randstart, "./lang/desired.txt",
       {"./lang/out_13_randstart.txt", "./lang/out_max_randstart.txt", "./lang/des_13_randstart.txt"}},
      {"key 5 weights", esn_lang_randstart, "./esn/W_fb.txt",
       {"./lang/out_13_randstart.txt", "./lang/des_max_randstart.txt", "./lang/des_13_randstart.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string kept = c.missing + std::string(".kept");
    std::filesystem::rename(c.missing, kept);
    write_text(c.results[0], "old result\n");
    write_text("./lang/states.txt", "old states\n");
    const std::string out = capture(c.routine, random);
    // One line in all also means that no progress line such as "training" was printed before the
    // refusal.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find(std::string("\"") + c.missing + "\""), std::string::npos) << out;
    EXPECT_EQ(read_text(c.results[0]), "old result\n");
    EXPECT_EQ(read_text("./lang/states.txt"), "old states\n");
    for (std::size_t k = 1; k < c.results.size(); ++k) EXPECT_FALSE(std::filesystem::exists(c.results[k])) << c.results[k];
    std::filesystem::remove(c.results[0]);
    // Put back so that the next case lacks only its own file: "key 5 weights" needs the
    // ./lang/desired.txt that "key 5 data" took away.
    std::filesystem::rename(kept, c.missing);
  }
}

TEST(EsnMenuKeys, EachKeyRunsItsExperiment) {
  scratch_dir empty;
  const run_result r = run_groundlab("--seed 1 --workdir '" + empty.path().string() + "'", "1\n3\n5\n9\nq\n");
  // A refused experiment does not end the menu: the later keys still run and q ends the program
  // with status 0.
  EXPECT_EQ(r.status, 0);
  std::istringstream lines(r.output);
  std::vector<std::string> seen;
  for (std::string line; std::getline(lines, line);) seen.push_back(line);
  // Fatal, since the lines are indexed below. Each key gives one line, though several of its
  // inputs are absent.
  ASSERT_EQ(seen.size(), 4u) << r.output;
  EXPECT_NE(seen[0].find("\"./lang/lang_desired_1.txt\""), std::string::npos) << seen[0];
  EXPECT_NE(seen[1].find("\"./lang/lang_desired_3.txt\""), std::string::npos) << seen[1];
  EXPECT_NE(seen[2].find("\"./lang/lang_desired_3_randstart.txt\""), std::string::npos) << seen[2];
  EXPECT_NE(seen[3].find("\"input.txt\""), std::string::npos) << seen[3];
}

}  // namespace
