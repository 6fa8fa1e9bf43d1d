/*
 * Runs the data preparation steps inside the test process and judges them by their return value,
 * their printed text and the files they leave. The overloads of run fit the steps' different
 * signatures to one result, so tests read alike whichever kind of step they call. The fixture
 * supplies a scratch directory as working directory, which the relative paths in the tests rely
 * on. A typical test writes input files, runs a step and reads its output back; refusal tests also
 * check that earlier output is untouched. Some tests then feed the result to the experiment that
 * loads it, tying both sides to one file format.
 */
#include "experiments/reservoirs/esn_experiments.h"
#include "experiments/perceptrons/hidden_size_sweep.h"
#include "experiments/scenes/scene_classifier.h"
#include "nets/mlp.h"
#include "numerics/matrix_file.h"
#include "numerics/matrix_print.h"
#include "numerics/command_line.h"
#include "numerics/random_source.h"
#include "experiments/preparation/prepare_commands.h"
#include "tests/support/builtin_context.h"
#include "tests/support/prepare_inputs.h"
#include "tests/test_support.h"
#include "tests/support/capture.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Outcome of one step: the int it returned and what it printed on standard output. A step that
// throws yields no ran, since captured passes the exception on.
struct ran {
  int status;
  std::string out;
};

// What a routine prints and gives; what it throws goes on, its output dropped.
template <typename Routine>
ran captured(Routine routine) {
  // GoogleTest allows one capture of standard output at a time, so both ways out of this function
  // must end it; a capture left open would abort the next call.
  testing::internal::CaptureStdout();
  int status;
  try {
    status = routine();
  } catch (...) {
    // Text still in the stdio buffer belongs to this capture and has to reach it before the
    // capture ends.
    std::fflush(stdout);
    testing::internal::GetCapturedStdout();
    throw;
  }
  std::fflush(stdout);
  return {status, testing::internal::GetCapturedStdout()};
}

// The overloads differ in the type of the command pointer, so the compiler picks the fitting one
// from the step's own signature. Without args the step gets an empty argument list.
ran run(int (*command)(const prepare_arguments&), const prepare_arguments& args = {}) {
  return captured([&] { return command(args); });
}

// A step that notes figures, with a record of its own.
ran run(int (*command)(const prepare_arguments&, run_record&), const prepare_arguments& args = {}) {
  run_record record;
  return captured([&] { return command(args, record); });
}

// A step that draws, seeded by its --seed, with a record of its own.
ran run(int (*command)(random_source&, const prepare_arguments&, run_record&), const prepare_arguments& args = {}) {
  // A new source per call: two runs with the same --seed cannot influence each other through
  // leftover generator state, which the repeated run in the network test relies on.
  random_source random;
  run_record record;
  return captured([&] { return command(random, args, record); });
}

// A registered preparation step, as groundlab-prepare runs it.
ran run(int (*command)(const run_context&, run_record&, const prepare_arguments&), const prepare_arguments& args = {}) {
  run_record record;
  return captured([&] { return command(builtin_context(), record, args); });
}

// GoogleTest builds a new fixture for each test, so tests share neither files nor random state.
// Members are built in the order shown and destroyed in reverse: the directory exists before in
// takes its path and outlives it.
class PrepareTest : public testing::Test {
 protected:
  scratch_dir dir;
  working_dir in{dir.path()};
  // The fixed seed makes the drawn input matrices the same from one test run to the next.
  random_source random{7};
};

TEST_F(PrepareTest, EveryCommandHasHelpAndRefusesUnknownOptions) {
  for (const prepare_command& c : prepare_commands()) {
    ran help = run(c.run, {"--help"});
    EXPECT_EQ(help.status, 0) << c.name;
    // rfind from position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(help.out.rfind(std::string("usage: groundlab-prepare ") + c.name, 0), 0u) << help.out;
    try {
      // The call has to throw. If it returns, the line below records a failure; an exception of
      // another type leaves the test and fails it too.
      run(c.run, {"--frobnicate", "1"});
      ADD_FAILURE() << c.name << " took --frobnicate";
    } catch (const usage_error& e) {
      EXPECT_EQ(std::string(e.what()), std::string(c.name) + " has no option \"--frobnicate\" (see " + c.name + " --help)");
    }
  }
  // Nothing was written by any of them.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(PrepareTest, WorkspaceCreatesEveryDataDirectoryAndTheTablePicture) {
  // lang exists with a file in it before the step runs, so the test also shows that an existing
  // directory is accepted and its contents stay.
  write_text("ws/lang/keep.txt", "kept");
  ran r = run(prepare_workspace, {"ws"});
  ASSERT_EQ(r.status, 0) << r.out;
  for (const char* d : {"lang", "esn", "esn_lingv", "experimental", "critic/5905", "cacla/actor", "cacla/critic", "m1",
                        "m2", "save"})
    EXPECT_TRUE(fs::is_directory(fs::path("ws") / d)) << d;
  EXPECT_EQ(read_text("ws/lang/keep.txt"), "kept");
  // imread reports an unreadable file by an empty image, not by an exception, so emptiness is
  // tested before the size.
  cv::Mat table = cv::imread("ws/table.png", cv::IMREAD_COLOR);
  ASSERT_FALSE(table.empty());
  EXPECT_GT(table.cols * table.rows, 100);

  // A file in the way is refused; missing or extra arguments are bad usage.
  write_text("plain", "x");
  // Two kinds of refusal are told apart here: a problem met in the file system returns 1 with a
  // printed message, while wrong arguments throw usage_error.
  ran file = run(prepare_workspace, {"plain"});
  EXPECT_EQ(file.status, 1);
  EXPECT_NE(file.out.find("\"plain\" exists and is not a directory"), std::string::npos) << file.out;
  EXPECT_THROW(run(prepare_workspace, {}), usage_error);
  EXPECT_THROW(run(prepare_workspace, {"a", "b"}), usage_error);
}

// The 216 columns are 6 shape orders times 6 colour orders times 6 queries, with the query
// changing fastest. The 25 rows are 6 per position (three for shape, three for colour), then 6 for
// the query and a constant -1.
TEST_F(PrepareTest, ExperimentalCodesShapesColoursAndQueryOfEveryScene) {
  put_scene_data_set(random);
  ran r = run(prepare_experimental);
  ASSERT_EQ(r.status, 0) << r.out;
  matrix_owner x = read_matrix("./experimental/input.txt", 25, 216);
  matrix_owner d = read_matrix("./experimental/desired.txt", 3, 216);
  matrix_owner collected_d = read_matrix("desired.txt", 3, 216);
  ASSERT_TRUE(x && d && collected_d);
  // Column 100, for example, has shape order 100 / 36 = 2, colour order (100 / 6) % 6 = 4 and
  // query 100 % 6 = 4, so its query bit stands in row 18 + 4 = 22.
  for (int i = 0; i < 216; ++i) {
    const int* shapes = orders[i / 36];
    const int* colours = orders[(i / 6) % 6];
    for (int row = 0; row < 25; ++row) {
      double want = 0.0;
      if (row < 18) {
        // Row 10, for example, gives m = 1 and code = 4: it is 1 when the object at position 1 has
        // colour 4 - 3 = 1.
        const int m = row / 6, code = row % 6;
        want = (code < 3 ? shapes[m] == code : colours[m] == code - 3) ? 1.0 : 0.0;
      } else if (row < 24) {
        want = (row - 18 == i % 6) ? 1.0 : 0.0;
      } else {
        want = -1.0;
      }
      ASSERT_EQ(at(x.get(), row, i), want) << "row " << row << " column " << i;
    }
  }
  // Compared as text: the answers must be passed on character for character, not just as equal
  // numbers.
  EXPECT_EQ(read_text("./experimental/desired.txt"), read_text("desired.txt"));
  // Sample 0: box cyl sph, red green blue, query box.
  for (int row : {0, 7, 14, 3, 10, 17, 18}) EXPECT_EQ(at(x.get(), row, 0), 1.0) << row;
}

TEST_F(PrepareTest, ExperimentalRefusesADataSetThatDoesNotHangTogether) {
  // One way to damage a good data set: a label for failure messages, the damage itself and a part
  // of the message the step must print.
  struct spoil {
    const char* what;
    std::function<void()> change;
    const char* message;
  };
  const std::vector<spoil> cases = {
      {"no descriptions", [] { fs::remove("command_desc.txt"); }, "command_desc.txt: cannot read"},
      {"a short description file",
       [] {
         std::string t = read_text("command_desc.txt");
         // The search starts before the final newline, so it finds the end of the line before the
         // last. Erasing from there drops one whole line, 216 becoming 215.
         t.erase(t.rfind('\n', t.size() - 2) + 1);
         write_text("command_desc.txt", t);
       },
       "holds 215 scene descriptions; expected 216"},
      {"an unknown word",
       [] {
         std::string t = read_text("command_desc.txt");
         t.replace(0, 3, "unk");
         write_text("command_desc.txt", t);
       },
       "command_desc.txt: line 1 is \"unk cyl sph"},
      {"colours that disagree with the input",
       [] {
         matrix_owner m = read_matrix("input.txt", 1501, 216);
         // Both elements are in column 40, so the file keeps its size and its set of values; just
         // the comparison with the descriptions can notice the change.
         std::swap(at(m.get(), 1200, 40), at(m.get(), 1220, 40));
         put(m, "input.txt");
       },
       "input.txt: column 40 does not code colour"},
      {"answers that disagree",
       [] {
         matrix_owner m = read_matrix("desired.txt", 3, 216);
         // Still one 1 per column, but in the row after the right one, wrapping round: a right
         // answer of 2 becomes 0. The column is well formed and merely wrong.
         for (int r = 0; r < 3; ++r) at(m.get(), r, 7) = r == (answer_of(7) + 1) % 3 ? 1.0 : 0.0;
         put(m, "desired.txt");
       },
       "desired.txt: column 7 does not answer"},
      {"a short input", [] { write_text("input.txt", "1 2 3\n"); }, "input.txt"},
  };
  for (const spoil& c : cases) {
    // Writes the whole set again, since the damage of the case before is still on disk.
    put_scene_data_set(random);
    // One output exists with known text and the other is absent, so the checks below catch both an
    // overwritten file and a newly made one.
    write_text("./experimental/input.txt", "old");
    fs::remove("./experimental/desired.txt");
    c.change();
    ran r = run(prepare_experimental);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.what << ": " << r.out;
    EXPECT_EQ(read_text("./experimental/input.txt"), "old") << c.what;
    EXPECT_FALSE(fs::exists("./experimental/desired.txt")) << c.what;
  }
}

TEST_F(PrepareTest, LangHiddenKeepsNineteenUnitsAndAddsTheBiasRow) {
  matrix_owner hidden = random_values(random, 50, 216), words = random_values(random, 6, 216);
  put(hidden, "./lang/lang_hidden_1.txt");
  put(words, "./lang/lang_desired_1.txt");
  ran r = run(prepare_lang_hidden);
  ASSERT_EQ(r.status, 0) << r.out;
  matrix_owner h = read_matrix("./lang/hidden_1.txt", 20, 216);
  ASSERT_TRUE(h);
  for (int c = 0; c < 216; ++c) {
    // Exact equality on purpose: the values go through text files on the way, and the digits
    // written must be enough to bring back the same double.
    for (int row = 0; row < 19; ++row) ASSERT_EQ(at(h.get(), row, c), at(hidden.get(), row, c));
    ASSERT_EQ(at(h.get(), 19, c), -1.0);
  }
  EXPECT_EQ(read_text("./lang/desired_1.txt"), read_text("./lang/lang_desired_1.txt"));

  // Fewer than 50 rows: refused, the earlier result stays.
  const std::string before = read_text("./lang/hidden_1.txt");
  // 49 rows still contain the 19 that are kept, yet the step insists on the full 50.
  put(random_values(random, 49, 216), "./lang/lang_hidden_1.txt");
  ran bad = run(prepare_lang_hidden);
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("./lang/lang_hidden_1.txt"), std::string::npos) << bad.out;
  EXPECT_EQ(read_text("./lang/hidden_1.txt"), before);
}

TEST_F(PrepareTest, ActionSequencesCopiesAllThreeOrNone) {
  put(random_values(random, 40, 900), "./lang/lang_hidden_3_randstart.txt");
  put(random_values(random, 3, 900), "./lang/lang_desired_3_randstart.txt");
  // Without the scene answers nothing is copied, not even the two that were there.
  ran bad = run(prepare_action_sequences);
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("desired.txt"), std::string::npos) << bad.out;
  EXPECT_FALSE(fs::exists("./lang/lang_hidden_3.txt"));
  EXPECT_FALSE(fs::exists("./lang/lang_desired_3.txt"));

  // Supplies the third source, after which the same call succeeds. The two language files lose
  // their _randstart suffix, while desired.txt keeps its name and goes into lang.
  put(random_values(random, 3, 216), "desired.txt");
  ran r = run(prepare_action_sequences);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(read_text("./lang/lang_hidden_3.txt"), read_text("./lang/lang_hidden_3_randstart.txt"));
  EXPECT_EQ(read_text("./lang/lang_desired_3.txt"), read_text("./lang/lang_desired_3_randstart.txt"));
  EXPECT_EQ(read_text("./lang/desired.txt"), read_text("desired.txt"));
}

// One of the three targets that cannot be replaced (a directory stands
// there): the other two keep their old contents.
TEST_F(PrepareTest, ActionSequencesReplaceNoneWhenOneCannotBeWritten) {
  put(random_values(random, 40, 900), "./lang/lang_hidden_3_randstart.txt");
  put(random_values(random, 3, 900), "./lang/lang_desired_3_randstart.txt");
  put(random_values(random, 3, 216), "desired.txt");
  write_text("./lang/lang_hidden_3.txt", "old hidden");
  write_text("./lang/lang_desired_3.txt", "old actions");
  // The inner directory keeps the obstacle from being empty, so neither a rename onto it nor a
  // plain remove can clear it.
  fs::create_directories("./lang/desired.txt/inner");
  ran r = run(prepare_action_sequences);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\"./lang/desired.txt\""), std::string::npos) << r.out;
  EXPECT_EQ(read_text("./lang/lang_hidden_3.txt"), "old hidden");
  EXPECT_EQ(read_text("./lang/lang_desired_3.txt"), "old actions");
}

TEST_F(PrepareTest, CriticDataTakesTheFirst5905StepsOneRowPerElement) {
  // More steps than are kept, so the cut after 5905 is tested as well.
  put_step_logs(6000);
  ran r = run(prepare_critic_data);
  ASSERT_EQ(r.status, 0) << r.out;
  const struct {
    const char* name;
    std::size_t rows;
  } files[] = {{"actor_input.txt", 12}, {"actor_desired.txt", 4}, {"critic_input.txt", 12}, {"critic_desired.txt", 1}};
  for (const auto& f : files) {
    // The logs hold one line per step and the result one column per step. Element e of step s is
    // logged as s + e / 100, so row 11 of column 5904 must read 5904.11; a mixed-up row or column
    // would show in the value.
    matrix_owner m = read_matrix(std::string("./critic/5905/") + f.name, f.rows, 5905);
    ASSERT_TRUE(m) << f.name;
    for (std::size_t e = 0; e < f.rows; ++e)
      for (std::size_t s : {0ul, 1ul, 5904ul}) EXPECT_NEAR(at(m.get(), e, s), s + e / 100.0, 1e-12) << f.name;
    // Exactly 5905 columns: the file ends after them.
    EXPECT_FALSE(read_matrix(std::string("./critic/5905/") + f.name, f.rows + 1, 5905));
  }
  // The offline actor fit reads the result.
  const std::string actor = capture(train_actor_offline, random);
  EXPECT_EQ(std::count(actor.begin(), actor.end(), '\n'), 4) << actor;
}

// The number of input rows follows the logs: 15 values per step give 15 rows where the test above
// got 12. The logs hold exactly 5905 steps, the fewest the step accepts.
TEST_F(PrepareTest, CriticDataAndTheOfflineFitsTakeTheFifteenValueState) {
  put_step_logs(5905, 99, 0, 15);
  ran r = run(prepare_critic_data);
  ASSERT_EQ(r.status, 0) << r.out;
  for (const char* name : {"actor_input.txt", "critic_input.txt"}) {
    matrix_owner m = read_matrix(std::string("./critic/5905/") + name, 15, 5905);
    ASSERT_TRUE(m) << name;
    EXPECT_NEAR(at(m.get(), 14, 5904), 5904 + 14 / 100.0, 1e-12) << name;
  }
  // Both fits run on the 15 input rows: one error line per hidden size.
  const std::string actor = capture(train_actor_offline, random);
  EXPECT_EQ(std::count(actor.begin(), actor.end(), '\n'), 4) << actor;
}

TEST_F(PrepareTest, CriticDataRefusesShortOrMalformedLogs) {
  struct bad_log {
    const char* what;
    std::function<void()> make;
    const char* message;
  };
  const std::vector<bad_log> cases = {
      {"one step short", [] { put_step_logs(5910, 3, 5904); },
       "./critic_desired.txt: holds 5904 steps; at least 5905 needed"},
      {"a missing log", [] { put_step_logs(5910), fs::remove("actor_desired.txt"); },
       "./actor_desired.txt: cannot read the step log"},
      {"a line of the wrong length",
       [] {
         put_step_logs(5910);
         std::string t = read_text("critic_input.txt");
         t.insert(0, "+1.0 \t");
         write_text("critic_input.txt", t);
       },
       "./critic_input.txt: line 1 holds 13 values; expected 12"},
      {"a word that is no number",
       [] {
         put_step_logs(5910);
         std::string t = read_text("actor_desired.txt");
         t.replace(0, 4, "oops");
         write_text("actor_desired.txt", t);
       },
       "which is not a number"},
  };
  for (const bad_log& c : cases) {
    // Stands for the result of an earlier run. It is written again for each case so that a case
    // does not depend on the one before.
    write_text("./critic/5905/actor_input.txt", "old");
    c.make();
    ran r = run(prepare_critic_data);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.what << ": " << r.out;
    // No case damages the actor_input log, yet its output must stay old as well: one bad log holds
    // back all the results.
    EXPECT_EQ(read_text("./critic/5905/actor_input.txt"), "old") << c.what;
    EXPECT_FALSE(fs::exists("./critic/5905/critic_desired.txt")) << c.what;
  }
}

TEST_F(PrepareTest, EsnWeightsAreTheNetworkKey5LoadsAndAnswersWith) {
  put_randstart_files(random);
  // Takes away one input to show that the step then stops before it even creates the esn
  // directory.
  fs::remove("./lang/desired.txt");
  ran missing = run(prepare_esn_weights, {"--seed", "3"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("./lang/desired.txt"), std::string::npos) << missing.out;
  EXPECT_FALSE(fs::exists("./esn"));

  put_randstart_files(random);
  ran r = run(prepare_esn_weights, {"--seed", "3"});
  ASSERT_EQ(r.status, 0) << r.out;
  // The four shapes must fit together: 50 units in the reservoir, 90 inputs and 9 outputs, with
  // W_fb leading from the outputs back to the units.
  EXPECT_TRUE(read_matrix("./esn/W_out.txt", 9, 50));
  EXPECT_TRUE(read_matrix("./esn/W_in.txt", 50, 90));
  EXPECT_TRUE(read_matrix("./esn/W.txt", 50, 50));
  EXPECT_TRUE(read_matrix("./esn/W_fb.txt", 50, 9));
  // The same seed gives the same network.
  const std::string w = read_text("./esn/W.txt"), w_out = read_text("./esn/W_out.txt");
  ASSERT_EQ(run(prepare_esn_weights, {"--seed", "3"}).status, 0);
  EXPECT_EQ(read_text("./esn/W.txt"), w);
  EXPECT_EQ(read_text("./esn/W_out.txt"), w_out);

  // Key 5 loads it and names the query words it was trained on.
  const std::string out = capture(esn_lang_randstart, random);
  // Starts at -1 so that a number that cannot be parsed leaves a value that fails the check at the
  // end.
  double rate = -1;
  const std::size_t at_rate = out.find("Trenovacia uspesnost: ");
  ASSERT_NE(at_rate, std::string::npos) << out;
  std::sscanf(out.c_str() + at_rate, "Trenovacia uspesnost: %lf", &rate);
  // Chance is 1/6; the misses are the first steps of each scene's block, where
  // the reservoir still remembers the scene before.
  EXPECT_GT(rate, 0.8) << out;
}

TEST_F(PrepareTest, SceneClassifierTrainsOnKeyTsTrainingColumnsAndSaves) {
  fs::create_directories("lang");
  fs::create_directories("m1");
  ran missing = run(prepare_scene_classifier, {"--passes", "2"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("\"input.txt\""), std::string::npos) << missing.out;
  EXPECT_FALSE(fs::exists("save"));
  // The input files are still absent here, so a usage_error instead of status 1 shows that options
  // are checked before data is read.
  EXPECT_THROW(run(prepare_scene_classifier, {"--rate", "-1"}), usage_error);
  EXPECT_THROW(run(prepare_scene_classifier, {"--passes", "0"}), usage_error);

  put_scene_data_set(random);
  ran r = run(prepare_scene_classifier, {"--passes", "20", "--rate", "0.05", "--seed", "5"});
  ASSERT_EQ(r.status, 0) << r.out;
  double train = -1, test = -1;
  const std::size_t last = r.out.find("scene classifier: ");
  ASSERT_NE(last, std::string::npos) << r.out;
  // The starred fields are matched but neither stored nor counted, so a full match returns 2, not
  // 4.
  ASSERT_EQ(std::sscanf(r.out.c_str() + last, "scene classifier: rate %*f, %*d passes, training success %lf, test success %lf",
                        &train, &test),
            2)
      << r.out;
  // The colour queries are answerable from the colour rows: it learnt something.
  EXPECT_GT(train, 0.5) << r.out;

  // Key t evaluates the saved network on the same split and finds the same figures.
  const std::string t = capture(mlp_m1, random);
  double t_test = -1, t_train = -1;
  // Here the test figure comes before the training figure, the reverse of the step's own line.
  ASSERT_EQ(std::sscanf(t.c_str(), "Testovacia uspesnost: %lf \nTrenovacia uspesnost: %lf", &t_test, &t_train), 2) << t;
  // Both figures were read back from printed decimals, hence a tolerance instead of equality.
  EXPECT_NEAR(t_train, train, 1e-6);
  EXPECT_NEAR(t_test, test, 1e-6);
}

TEST_F(PrepareTest, SuccessRateScoresWinnersAgainstTheTeacher) {
  // Winners per column: row 0, row 2, row 1, none (all negative).
  put(matrix_of(3, 4, {0.9, 0.1, 0.2, -1, 0.1, 0.2, 0.7, -1, 0.0, 0.5, 0.3, -1}), "out.txt");
  // The teacher names rows 0, 2, 0, 0. Columns 0 and 1 agree with the winners, column 2 does not
  // and column 3 has no winner, which counts as a miss: 2 of 4 gives 0.5.
  put(matrix_of(3, 4, {1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0}), "des.txt");
  ran r = run(prepare_success_rate, {"out.txt", "des.txt", "3", "4"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "0.500000\n");
  // The files have 3 rows, so asking for 4 is a data error with status 1; a missing or non-numeric
  // count is bad usage and throws.
  EXPECT_EQ(run(prepare_success_rate, {"out.txt", "des.txt", "4", "4"}).status, 1);
  EXPECT_THROW(run(prepare_success_rate, {"out.txt", "des.txt", "3"}), usage_error);
  EXPECT_THROW(run(prepare_success_rate, {"out.txt", "des.txt", "x", "4"}), usage_error);
}

}  // namespace
