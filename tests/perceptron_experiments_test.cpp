/*
 * Runs the classifier and hidden-size sweep routines on generated data and checks the console text
 * and result files they leave in a scratch directory. Some tests call a routine directly with a
 * seeded random source and a shortened setup, while others start the whole program with a key as
 * its input. Input files have to exist before a run, because routines find them by relative paths
 * under the working directory. Shared helpers then check file shapes, the pairing of columns and
 * the number of saved weights. Two tests make a run fail and require the old results to survive.
 */
#include "experiments/perceptrons/classifier_run.h"
#include "experiments/perceptrons/hidden_size_sweep.h"
#include "experiments/scenes/scene_classifier.h"
#include "numerics/atomic_file.h"
#include "numerics/matrix_file.h"
#include "numerics/random_source.h"
#include "tests/test_support.h"
#include "tests/support/lines.h"
#include "tests/support/one_hot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The salt picks one of several fixed patterns, so a test's data does not depend on the random
// source it seeds.
matrix_owner data_matrix(std::size_t rows, std::size_t cols, unsigned salt) {
  return fixed_pattern_matrix(rows, cols, 777u + salt);
}

// A failed ASSERT returns from this helper only; the calling test goes on.
void write_data(const std::string& path, const matrix_owner& m) { ASSERT_TRUE(write_matrix(m.get(), path)); }

// The file is a matrix text file of exactly rows x cols values.
void expect_matrix_file(const std::string& path, std::size_t rows, std::size_t cols) {
  // A blank line follows the last row, hence rows + 1 lines: a 3 x 151 file has four, the last one
  // empty.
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

// Paths are relative to dir, so sets taken before and after a run can be compared directly. Empty
// directories do not show up.
std::set<std::string> files_under(const fs::path& dir) {
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files.insert(fs::relative(e.path(), dir).string());
  return files;
}

// The captured group is the pass number, which the caller compares with the line's position.
const std::regex pass_line(R"((\d+)>\d+\.\d{6} \| \d+\.\d{6})");
// Both rates must begin with 0 or 1 and are followed by a space before the newline; the error line
// has no such space.
const std::regex result_lines(
    R"(Testovacia uspesnost: [01]\.\d{6} \nTrenovacia uspesnost: [01]\.\d{6} \ntest chyba: \d+\.\d{6}\n)");

// Runs a routine in dir with a record of its own and returns what it printed.
template <class F>
std::string run_in(const fs::path& dir, F routine) {
  // The routine's relative paths resolve in dir until this function returns, when the earlier
  // working directory comes back. Output has to be collected after the routine ends, and the
  // record is new for each call.
  working_dir here(dir);
  run_record record;
  testing::internal::CaptureStdout();
  routine(record);
  return testing::internal::GetCapturedStdout();
}

// Console and files of a classifier run with P = prefix.
void expect_classifier_results(const fs::path& dir, const classifier_setup& s, const std::string& out,
                               std::size_t train_cols, std::size_t test_cols) {
  // File names are appended to p without a separator, so the setup's prefix must end in a slash.
  const std::string p = (dir / s.prefix).string();
  const auto lines = lines_of(out);
  // One line per pass and then three result lines: 12 passes give 15 lines.
  ASSERT_EQ(lines.size(), std::size_t(s.passes) + 3) << out;
  for (int e = 0; e < s.passes; ++e) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[e], m, pass_line)) << lines[e];
    EXPECT_EQ(std::stoi(m[1]), e);
  }
  // From the first result line to the end everything must match, so any text printed after the
  // results fails the check.
  const std::string tail = out.substr(out.find("Testovacia"));
  EXPECT_TRUE(std::regex_match(tail, result_lines)) << tail;

  const auto errors = lines_of(read_text(p + "error.txt"));
  ASSERT_EQ(errors.size(), std::size_t(s.passes));
  for (const auto& l : errors) EXPECT_TRUE(std::regex_match(l, std::regex(R"(\d+\.\d{6} \d+\.\d{6})"))) << l;

  const std::size_t in = s.data.input_rows, des = s.data.desired_rows;
  expect_matrix_file(p + "train_out.txt", des, train_cols);
  expect_matrix_file(p + "train_des.txt", des, train_cols);
  expect_matrix_file(p + "train_in.txt", in, train_cols);
  expect_matrix_file(p + "test_out.txt", des, test_cols);
  expect_matrix_file(p + "test_des.txt", des, test_cols);
  expect_matrix_file(p + "test_in.txt", in, test_cols);
  expect_matrix_file(p + "test_out_max.txt", des, test_cols);
  matrix_owner winners = read_matrix(p + "test_out_max.txt", des, test_cols);
  // Each pattern may have at most one winning class. A column of zeros also passes, since only the
  // upper bound is checked.
  for (std::size_t j = 0; j < test_cols; ++j) {
    double sum = 0.0;
    for (std::size_t k = 0; k < des; ++k) sum += gsl_matrix_get(winners.get(), k, j);
    EXPECT_LE(sum, 1.0);
  }
  // Weight file i joins layer i to layer i + 1 with one weight per line, so n layers give n - 1
  // files. The check after the loop rules out a file numbered one too high.
  for (std::size_t i = 0; i + 1 < s.layer_sizes.size(); ++i)
    EXPECT_EQ(line_count(read_text(p + "save/W_" + std::to_string(i) + ".txt")),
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
  // Looks for the data set's column equal to column j of the file; found stays at in->size2 until
  // there is a match, which also ends the search. The input columns must therefore differ from
  // each other, or the wrong desired column could be compared.
  for (std::size_t j = 0; j < cols; ++j) {
    std::size_t found = in->size2;
    for (std::size_t q = 0; q < in->size2 && found == in->size2; ++q) {
      bool same = true;
      for (std::size_t i = 0; i < in->size1 && same; ++i)
        same = std::fabs(gsl_matrix_get(in, i, q) - gsl_matrix_get(got_in.get(), i, j)) < 1e-12;
      if (same) found = q;
    }
    ASSERT_LT(found, in->size2) << "column " << j;
    // insert reports false for a column seen before, so no pattern may appear twice within one
    // part of the split.
    EXPECT_TRUE(used.insert(found).second);
    for (std::size_t i = 0; i < des->size1; ++i)
      EXPECT_EQ(gsl_matrix_get(des, i, found), gsl_matrix_get(got_des.get(), i, j));
  }
}

// The 216 columns divide into 172 for training and 44 for testing; 0.8 x 216 is 172.8, cut down to
// 172. The columns may come in any order, so the pairing is checked by searching for each one.
TEST(PerceptronExperiments, ExperimentalClassifierWritesEveryFileAndLine) {
  random_source random;
  scratch_dir dir;
  matrix_owner in = data_matrix(25, 216, 1), des = one_hot(3, 216, 0);
  write_data(dir.file("experimental/input.txt"), in);
  write_data(dir.file("experimental/desired.txt"), des);
  random.seed(7);
  const std::string out = run_in(dir.path(), [&](run_record& record) { mlp_experimental(random, record); });
  expect_classifier_results(dir.path(), mlp_experimental_setup, out, 172, 44);
  const std::string p = dir.file("experimental/");
  expect_columns_paired(p + "train_in.txt", p + "train_des.txt", in.get(), des.get(), 172);
  expect_columns_paired(p + "test_in.txt", p + "test_des.txt", in.get(), des.get(), 44);
}

TEST(PerceptronExperiments, LanguageClassifierWithFewerPasses) {
  random_source random;
  scratch_dir dir;
  matrix_owner in = data_matrix(20, 216, 2), des = one_hot(6, 216, 1);
  write_data(dir.file("lang/hidden_1.txt"), in);
  write_data(dir.file("lang/desired_1.txt"), des);
  // A copy is shortened, which leaves the shared setup as it is for other tests. The same copy
  // goes to the checker, whose expected line counts depend on the passes.
  classifier_setup quick = mlp_lang_setup;
  quick.passes = 12;
  random.seed(3);
  const std::string out = run_in(dir.path(), [&](run_record& record) { run_classifier(random, quick, record); });
  expect_classifier_results(dir.path(), quick, out, 194, 22);
  // No shuffle before the split: the test columns are the last 22, in order.
  matrix_owner test_in = read_matrix(dir.file("lang/test_in.txt"), 20, 22);
  // Test column j must be data column 194 + j. One row is enough here, because the helper above
  // has already checked the shapes.
  for (std::size_t j = 0; j < 22; ++j)
    EXPECT_NEAR(gsl_matrix_get(test_in.get(), 5, j), gsl_matrix_get(in.get(), 5, 194 + j), 1e-15);
}

// The scene data set of the collection: 1501 x 216 inputs whose rows 1380 +
// 20 j carry the query word, 3 x 216 one-hot classes.
void write_scene_data(const scratch_dir& dir, matrix_owner& in) {
  in = data_matrix(1501, 216, 3);
  // The matrix stays with the caller, which later compares exported rows with it.
  write_data(dir.file("input.txt"), in);
  write_data(dir.file("desired.txt"), one_hot(3, 216, 2));
}

// Reset and evaluation run as separate processes, so the weights can pass from one to the other
// only through the files in save/.
TEST(PerceptronExperiments, ResetThenEvaluateKeepsTheWeightsAndExportsTheHiddenLayer) {
  scratch_dir dir;
  matrix_owner in;
  write_scene_data(dir, in);
  const std::string args = "--seed 7 --workdir '" + dir.path().string() + "'";
  run_result reset = run_groundlab(args, "r\nq\n");
  EXPECT_EQ(reset.status, 0);
  EXPECT_EQ(reset.output, "");
  // 1501 inputs times 50 hidden units give 75050 weights, and 50 times 3 classes give 150.
  EXPECT_EQ(line_count(read_text(dir.file("save/W_0.txt"))), 75050u);
  EXPECT_EQ(line_count(read_text(dir.file("save/W_1.txt"))), 150u);
  // Kept as text, so that even a rewrite with slightly different digits would be noticed after the
  // evaluation.
  const std::string w0 = read_text(dir.file("save/W_0.txt")), w1 = read_text(dir.file("save/W_1.txt"));

  run_result eval = run_groundlab(args, "t");
  EXPECT_EQ(eval.status, 0);
  EXPECT_TRUE(std::regex_match(eval.output, result_lines)) << eval.output;
  EXPECT_EQ(read_text(dir.file("save/W_0.txt")), w0);
  EXPECT_EQ(read_text(dir.file("save/W_1.txt")), w1);
  // Evaluating trains no pass, so the error file is created but stays empty.
  EXPECT_TRUE(fs::exists(dir.file("m1/error.txt")));
  EXPECT_EQ(read_text(dir.file("m1/error.txt")), "");
  // 151 training and 65 test columns make up the 216; 0.7 x 216 is 151.2, cut down to 151.
  expect_matrix_file(dir.file("train_out.txt"), 3, 151);
  expect_matrix_file(dir.file("train_des.txt"), 3, 151);
  expect_matrix_file(dir.file("train_in.txt"), 1501, 151);
  expect_matrix_file(dir.file("test_out.txt"), 3, 65);
  expect_matrix_file(dir.file("test_des.txt"), 3, 65);
  expect_matrix_file(dir.file("test_in.txt"), 1501, 65);
  expect_matrix_file(dir.file("test_out_max.txt"), 3, 65);
  // The hidden layer is exported for all 216 patterns, not for one part of the split.
  expect_matrix_file(dir.file("lang/lang_hidden_1.txt"), 50, 216);
  expect_matrix_file(dir.file("lang/lang_desired_1.txt"), 6, 216);
  matrix_owner hidden = read_matrix(dir.file("lang/lang_hidden_1.txt"), 50, 216);
  matrix_owner words = read_matrix(dir.file("lang/lang_desired_1.txt"), 6, 216);
  for (std::size_t p = 0; p < 216; ++p) {
    // The last of the 50 hidden units is the bias, which is -1 for every pattern.
    EXPECT_EQ(gsl_matrix_get(hidden.get(), 49, p), -1.0);
    EXPECT_GT(gsl_matrix_get(hidden.get(), 0, p), 0.0);  // logistic units
    // Word j is read back from input row 1380 + 20 j, so j = 0 is row 1380 and j = 5 is row 1480.
    for (std::size_t j = 0; j < 6; ++j)
      EXPECT_NEAR(gsl_matrix_get(words.get(), j, p), gsl_matrix_get(in.get(), 1380 + 20 * j, p), 1e-15);
  }
  // The training columns are the first 151 in their order (no shuffle).
  matrix_owner train_in = read_matrix(dir.file("train_in.txt"), 1501, 151);
  // The last row of the last training column; a shift in either direction would change it.
  EXPECT_NEAR(gsl_matrix_get(train_in.get(), 1500, 150), gsl_matrix_get(in.get(), 1500, 150), 1e-15);

  // The same seed gives the same network.
  scratch_dir again;
  // The second directory holds no data files: a reset depends on the seed alone.
  run_groundlab("--seed 7 --workdir '" + again.path().string() + "'", "r");
  EXPECT_EQ(read_text(again.file("save/W_0.txt")), w0);
}

// With one input absent a routine prints one line naming it and writes
// nothing: existing result files stay as they were.
TEST(PerceptronExperiments, AnAbsentInputWritesNothing) {
  // Each case supplies some inputs and names what is absent. The old result files are ordinary
  // text, so any write to them shows.
  struct absent_case {
    const char* key;
    std::vector<std::pair<std::string, std::pair<int, int>>> present;  // file, rows x cols
    const char* missing;
    std::vector<std::string> results;  // result files that must stay untouched
  };
  // In the first "t" case both data files exist and the weights are what fails: save/W_0.txt holds
  // just the text "old save/W_0.txt" and save/W_1.txt does not exist. The message is therefore
  // searched for "save/" and not for one file.
  const absent_case cases[] = {
      {"7", {{"experimental/input.txt", {25, 216}}}, "experimental/desired.txt",
       {"experimental/error.txt", "experimental/train_out.txt", "experimental/save/W_0.txt"}},
      {"w", {{"lang/desired_1.txt", {6, 216}}}, "lang/hidden_1.txt", {"lang/error.txt", "lang/test_out_max.txt"}},
      {"t", {{"input.txt", {1501, 216}}, {"desired.txt", {3, 216}}}, "save/",
       {"train_out.txt", "m1/error.txt", "lang/lang_hidden_1.txt", "save/W_0.txt"}},
      {"t", {{"input.txt", {1501, 216}}}, "desired.txt", {"test_in.txt"}},
      {"a", {{"critic/5905/actor_input.txt", {12, 5905}}}, "critic/5905/actor_desired.txt",
       {"critic/5905/error_actor.txt", "critic/5905/train_actor_out.txt"}},
      {"p", {{"critic/5905/critic_desired.txt", {1, 5905}}}, "critic/5905/critic_input.txt",
       {"critic/5905/error_critic.txt", "critic/5905/test_critic_des.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " without " + c.missing);
    scratch_dir dir;
    unsigned salt = 0;
    for (const auto& [file, shape] : c.present)
      write_data(dir.file(file), data_matrix(shape.first, shape.second, ++salt));
    for (const auto& r : c.results) write_text(dir.file(r), "old " + r);
    // Taken after the inputs and old results are in place. Comparing the whole set later also
    // catches temporaries and new result files.
    auto before = files_under(dir.path());
    before.insert("results.jsonl");  // the run's record, and no result file

    run_result r = run_groundlab("--seed 1 --workdir '" + dir.path().string() + "'", c.key);
    // An absent input is reported in the output, not through the exit status.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(lines_of(r.output).size(), 1u) << r.output;
    EXPECT_NE(r.output.find(c.missing), std::string::npos) << r.output;
    EXPECT_EQ(files_under(dir.path()), before);
    for (const auto& res : c.results) EXPECT_EQ(read_text(dir.file(res)), "old " + res);
  }
}

// The sweeps' structure on the real 5905-column data sets, with fewer sizes
// and passes than the menu's runs.
TEST(PerceptronExperiments, HiddenSizeSweepsWriteOneResultPerSize) {
  random_source random;
  struct sweep_case {
    const sweep_setup* setup;
    const char* name;
    std::size_t train_cols, test_cols;
  };
  // Both splits add up to 5905 columns: 3543 + 2362 for the actor and 5314 + 591 for the critic.
  const sweep_case cases[] = {{&actor_sweep_setup, "actor", 3543, 2362}, {&critic_sweep_setup, "critic", 5314, 591}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    const std::string p = dir.file("critic/5905/");
    const std::size_t outs = c.setup->data.desired_rows;
    write_data(p + c.name + "_input.txt", data_matrix(12, 5905, 4));
    write_data(p + c.name + "_desired.txt", data_matrix(outs, 5905, 5));
    sweep_setup quick = *c.setup;
    // Only the smallest run that still shows the structure per size: the first and last entries of
    // the list. The new list is complete before it replaces the old one, so reading from the same
    // vector is fine.
    quick.hidden_sizes = {quick.hidden_sizes.front(), quick.hidden_sizes.back()};
    quick.passes = 2;
    random.seed(11);
    const std::string out = run_in(dir.path(), [&](run_record& record) { run_sweep(random, quick, record); });

    const auto lines = lines_of(out);
    ASSERT_EQ(lines.size(), 2u) << out;
    for (const auto& l : lines) EXPECT_TRUE(std::regex_match(l, std::regex(R"(\d+\.\d{6} \| \d+\.\d{6})"))) << l;
    const auto errors = lines_of(read_text(p + "error_" + c.name + ".txt"));
    // Two lines per size, first "nc: " with the size and then its errors, so two sizes give four
    // lines.
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0], "nc: " + std::to_string(quick.hidden_sizes[0]) + " ");
    EXPECT_EQ(errors[2], "nc: " + std::to_string(quick.hidden_sizes[1]) + " ");
    // The file repeats the console's two numbers without the bar: "0.250000 | 0.500000" becomes
    // "0.250000 0.500000". The first ends at the first space, the second begins after the last.
    EXPECT_EQ(errors[1], lines[0].substr(0, lines[0].find(' ')) + " " + lines[0].substr(lines[0].rfind(' ') + 1));
    const std::string n = c.name;
    expect_matrix_file(p + "train_" + n + "_out.txt", outs, c.train_cols);
    expect_matrix_file(p + "train_" + n + "_des.txt", outs, c.train_cols);
    expect_matrix_file(p + "test_" + n + "_out.txt", outs, c.test_cols);
    expect_matrix_file(p + "test_" + n + "_des.txt", outs, c.test_cols);
  }
}

// The actor's sweep as the menu runs it: the first size is a hidden layer of
// the bias unit alone, whose outputs cannot depend on the pattern.
TEST(PerceptronExperiments, ActorSweepStartsWithAConstantNetwork) {
  // With one hidden unit, the bias, the output layer receives the same input for every pattern, so
  // every column must equal column 0 exactly. ASSERT stops at the first difference instead of
  // reporting up to 9444 of them.
  random_source random;
  sweep_setup first = actor_sweep_setup;
  first.hidden_sizes = {1};
  scratch_dir dir;
  const std::string p = dir.file("critic/5905/");
  write_data(p + "actor_input.txt", data_matrix(12, 5905, 6));
  write_data(p + "actor_desired.txt", data_matrix(4, 5905, 7));
  random.seed(5);
  run_in(dir.path(), [&](run_record& record) { run_sweep(random, first, record); });
  matrix_owner out = read_matrix(p + "test_actor_out.txt", 4, 2362);
  ASSERT_TRUE(out);
  for (std::size_t j = 1; j < 2362; ++j)
    for (std::size_t k = 0; k < 4; ++k) ASSERT_EQ(gsl_matrix_get(out.get(), k, j), gsl_matrix_get(out.get(), k, 0));
}

// A full disk (a file size limit here) when a classifier run (key "7") or a
// sweep (key "a") publishes: one line naming the file and the system's
// reason; every file of the set stays as it was, nothing is left behind.
TEST(PerceptronExperiments, AWriteFailureKeepsEveryOldResultInOneLine) {
  // The setups are shortened before the result sets are derived from them, so the targets checked
  // belong to the same setups that run. The lambdas refer to these locals, which outlive the loop.
  random_source random;
  classifier_setup seven = mlp_experimental_setup;
  seven.passes = 2;
  sweep_setup actor = actor_sweep_setup;
  actor.hidden_sizes = {2, 3};
  actor.passes = 2;
  struct full_case {
    const char* key;
    result_set set;
    std::function<void(const fs::path&)> data;
    std::function<void(run_record&)> run;
  };
  const full_case cases[] = {
      {"7", classifier_run_set(seven),
       [](const fs::path& dir) {
         write_data((dir / "experimental/input.txt").string(), data_matrix(25, 216, 1));
         write_data((dir / "experimental/desired.txt").string(), one_hot(3, 216, 2));
       },
       [&](run_record& record) { run_classifier(random, seven, record); }},
      {"a", sweep_set(actor),
       [](const fs::path& dir) {
         write_data((dir / "critic/5905/actor_input.txt").string(), data_matrix(12, 5905, 3));
         write_data((dir / "critic/5905/actor_desired.txt").string(), data_matrix(4, 5905, 4));
       },
       [&](run_record& record) { run_sweep(random, actor, record); }},
  };
  for (const full_case& c : cases) {
    SCOPED_TRACE(c.key);
    scratch_dir dir;
    c.data(dir.path());
    // Every target gets old content first, so a replaced file can be told from one that was kept.
    for (const std::string& target : c.set.targets) write_text((dir.path() / target).string(), "old\n");
    random.seed(3);
    const std::string out = run_in(dir.path(), [&](run_record& record) {
      // The limit covers only the routine. The data files are written before it, because the
      // larger ones would exceed it themselves. The classifier's 25 x 172 training inputs are 4300
      // values, which at more than 20 characters each pass 65536 bytes.
      file_size_limit limit(64 * 1024);
      c.run(record);
    });
    const auto lines = lines_of(out);
    std::vector<std::string> errors;
    // Lines about passes or sizes may be printed before publishing fails, so only lines with ERROR
    // are counted.
    for (const auto& l : lines)
      if (l.find("ERROR") != std::string::npos) errors.push_back(l);
    ASSERT_EQ(errors.size(), 1u) << out;
    // The pattern leaves open which file fails first, but fixes the rest: a relative path, the
    // system's own reason and the statement that nothing was replaced.
    EXPECT_TRUE(std::regex_match(errors[0], std::regex("ERROR: cannot write \"\\./[a-z0-9/_]+\\.txt\": " +
                                                           std::string(std::strerror(EFBIG)) +
                                                           "; none of the results of this run was replaced")))
        << errors[0];
    // This includes small files that would have fitted under the limit: one failure has to hold
    // back the whole set.
    for (const std::string& target : c.set.targets) EXPECT_EQ(read_text((dir.path() / target).string()), "old\n") << target;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
      EXPECT_FALSE(is_atomic_temporary(e.path().string())) << e.path();
    EXPECT_FALSE(fs::exists(dir.path() / c.set.journal));
  }
}

}  // namespace
