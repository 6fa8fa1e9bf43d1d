/*
 * Checks the table of experiments, the command that runs them by name, the record each run
 * appends, and the pipeline built from them. Some tests start groundlab in a scratch directory and
 * judge its exit status, output and files; others call the functions in this process. Records link
 * the parts: a run stores its figures as JSON, and the pipeline's steps turn such figures into the
 * text of results.md. Exit status 2 stands for a refused command line, 1 for a pipeline that
 * stopped on the way.
 */
#include "pipeline/pipeline_steps.h"
#include "experiments/experiment_registry.h"
#include "experiments/records/run_record.h"
#include "numerics/matrix_file.h"
#include "numerics/random_source.h"
#include "numerics/scoring.h"
#include "tests/test_support.h"
#include "tests/support/builtin_context.h"
#include "tests/support/records_in.h"
#include "tests/support/shell_quoted.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

TEST(ExperimentRegistry, TheReadmeAndTheListShowTheRegistry) {
  std::set<char> keys;
  std::set<std::string> names;
  // insert(...).second is false for a value already in the set, so a repeated name or key fails
  // here. An entry with neither a key nor a program of its own must bring help and usage texts.
  for (const experiment& e : experiments()) {
    EXPECT_TRUE(names.insert(e.name).second) << e.name;
    if (e.key) {
      EXPECT_TRUE(keys.insert(e.key).second) << e.key;
    } else if (!e.program) {
      EXPECT_NE(e.help, nullptr) << e.name;  // a groundlab-prepare command
      EXPECT_NE(e.usage, nullptr) << e.name;
    }
  }
  // Written out in full, so adding or removing a key means changing this set too.
  EXPECT_EQ(keys, (std::set<char>{'1', '3', '5', '7', '9', 'a', 'c', 'g', 'h', 'l', 'm', 'o', 'p', 'r', 't', 'w'}));

  const std::string table = experiment_table();
  EXPECT_NE(read_text(std::string(GROUNDLAB_SOURCE_DIR) + "/README.md").find("\n" + table + "\n"), std::string::npos)
      << "README.md must hold this table as groundlab --list prints it:\n"
      << table;
  const run_result list = run_groundlab("--list", "");
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.output, table);
}

// A name runs its key's experiment: same output, same files, and one record
// per run appended to results.jsonl.
TEST(RunCommand, RunsAnExperimentByNameAsItsKeyAndRecordsEachRun) {
  scratch_dir by_key, by_name;
  // The second argument is the program's standard input: r twice, then q. The call by name asks
  // for the same two runs on the command line and gets an empty input.
  const run_result key = run_groundlab("--seed 7 --workdir " + shell_quoted(by_key.path()), "r\nr\nq\n");
  const run_result name =
      run_groundlab("--seed 7 --workdir " + shell_quoted(by_name.path()) + " run reset-classifier reset-classifier", "");
  EXPECT_EQ(key.status, 0);
  EXPECT_EQ(name.status, 0);
  EXPECT_EQ(name.output, key.output);
  EXPECT_EQ(read_text(by_name.file("save/W_0.txt")), read_text(by_key.file("save/W_0.txt")));

  for (const scratch_dir* dir : {&by_key, &by_name}) {
    const std::vector<json> records = records_in(dir->file("results.jsonl"));
    ASSERT_EQ(records.size(), 2u);
    for (const json& r : records) {
      EXPECT_EQ(r.at("experiment"), "reset-classifier");
      EXPECT_EQ(r.at("key"), "r");
      EXPECT_EQ(r.at("seed"), 7);
      EXPECT_EQ(r.at("status"), 0);
      // regex_match has to cover the whole string, so fractions of a second or an offset in place
      // of Z would fail.
      EXPECT_TRUE(std::regex_match(r.at("start").get<std::string>(),
                                   std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
          << r.at("start");
      EXPECT_GE(r.at("wall_seconds").get<double>(), 0.0);
      EXPECT_GE(r.at("cpu_seconds").get<double>(), 0.0);
      // Compares the whole object, so an extra or missing file fails just as a wrong shape does.
      EXPECT_EQ(r.at("figures").at("shapes"), json({{"save/W_0.txt", {75050, 1}}, {"save/W_1.txt", {150, 1}}}));
    }
  }
}

TEST(RunCommand, RefusesWhatItCannotRunAndRunsNothing) {
  // The third entry has a good name before the bad one, so all names must be checked before the
  // first is run. The fourth, workspace, is registered and still not accepted by this command.
  const char* const bad[] = {"run",
                             "run bogus",
                             "run reset-classifier bogus",
                             "run workspace",
                             "run --pipeline --cacla-runs 0",
                             "run --pipeline --scene csbrg",
                             "run --pipeline --query dog",
                             "run --pipeline --speed 3"};
  for (const char* args : bad) {
    SCOPED_TRACE(args);
    scratch_dir dir;
    const run_result r = run_groundlab("--seed 1 --workdir " + shell_quoted(dir.path()) + " " + args, "");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    // Not even results.jsonl may exist after a refusal.
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

// Key 7 on a small data set: its figures are the ones its files hold, and
// every file it wrote has its shape in the record.
TEST(RunRecord, FiguresAndShapesOfARunMatchItsFiles) {
  scratch_dir dir;
  // The run below happens in this process and uses relative paths, so the current directory must
  // be the scratch one before the first file is written.
  working_dir in(dir.path());
  ASSERT_TRUE(write_matrix(fixed_pattern_matrix(25, 216, 11).get(), "./experimental/input.txt"));
  matrix_owner desired = make_matrix(3, 216);
  // Sets a single 1 per column, in row (j * 5) % 3: columns 0, 1, 2, 3 get rows 0, 2, 1, 0, so
  // each class has 72 of the 216 columns.
  for (std::size_t j = 0; j < 216; ++j) gsl_matrix_set(desired.get(), (j * 5) % 3, j, 1.0);
  ASSERT_TRUE(write_matrix(desired.get(), "./experimental/desired.txt"));
  // The context is shared, so its source is seeded here; the record must then report seed 3.
  builtin_context().random.seed(3);
  testing::internal::CaptureStdout();
  run_recorded(builtin_context(), *experiment_by_key('7'), {});
  const std::string out = testing::internal::GetCapturedStdout();

  const std::vector<json> records = records_in(results_log_path);
  ASSERT_EQ(records.size(), 1u);
  const json& f = records[0].at("figures");
  EXPECT_EQ(records[0].at("seed"), 3);
  matrix_owner test_out = read_matrix("./experimental/test_out_max.txt", 3, 44);
  matrix_owner test_des = read_matrix("./experimental/test_des.txt", 3, 44);
  ASSERT_TRUE(test_out && test_des);
  // Recomputed from the two files and compared exactly, so the record must keep the rate at full
  // precision.
  EXPECT_EQ(f.at("test_success").get<double>(), success_rate(test_des.get(), test_out.get()));
  char printed[64];
  // Formatted from the recorded figure, so the printed and the recorded rate must agree to the six
  // decimals of %f.
  std::snprintf(printed, sizeof printed, "Testovacia uspesnost: %f \n", f.at("test_success").get<double>());
  EXPECT_NE(out.find(printed), std::string::npos);

  std::istringstream errors(read_text("./experimental/error.txt"));
  // The file's first row is the training error and then the test error of the first pass, the same
  // order as in the recorded pairs.
  double first_train, first_test;
  errors >> first_train >> first_test;
  EXPECT_NEAR(f.at("first_pass_errors").at(0).get<double>(), first_train, 1e-6);
  EXPECT_NEAR(f.at("first_pass_errors").at(1).get<double>(), first_test, 1e-6);
  // The least test error over the passes cannot exceed that of the last one; index 1 is the test
  // error.
  EXPECT_LE(f.at("least_test_error").at(1).get<double>(), f.at("last_pass_errors").at(1).get<double>());
  EXPECT_EQ(f.at("shapes").at("./experimental/error.txt"), json({400, 2}));
  EXPECT_EQ(f.at("shapes").at("./experimental/test_out_max.txt"), json({3, 44}));

  // A run that fails writes no result file; its record says it wrote nothing.
  fs::remove("./experimental/desired.txt");
  testing::internal::CaptureStdout();
  run_recorded(builtin_context(), *experiment_by_key('7'), {});
  testing::internal::GetCapturedStdout();
  const std::vector<json> after = records_in(results_log_path);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0], records[0]);
  // The first run's result files are still on disk, so shapes must come from what this run wrote
  // and not from what the directory holds.
  EXPECT_TRUE(after[1].at("figures").at("shapes").empty());
  EXPECT_FALSE(after[1].at("figures").contains("test_success"));
}

TEST(RunRecord, ShapeOfATextFile) {
  scratch_dir dir;
  // A shape is the number of rows and of fields separated by whitespace. Words count like numbers,
  // and an empty line at the end adds no row, so the first text is 2 x 3.
  const struct {
    const char* text;
    json shape;
  } cases[] = {
      {"+1.0 -2.0 +3.0 \n+4.0 +5.0 +6.0 \n\n", {2, 3}},  // a matrix text file
      {"1 2 0.5 \n0 1 -3 \n2 2 1 \n", {3, 3}},          // a log without the closing empty line
      {"box red\n", {1, 2}},
      {"", {0, 0}},
  };
  for (const auto& c : cases) {
    write_text(dir.file("f.txt"), c.text);
    EXPECT_EQ(text_file_shape(dir.file("f.txt")), c.shape) << c.text;
  }
  // An absent file gives the same shape as an empty one, not an error.
  EXPECT_EQ(text_file_shape(dir.file("absent.txt")), json({0, 0}));
}

TEST(Pipeline, StepsAreRegisteredAndSeededByTheirNumber) {
  pipeline_settings settings;
  settings.seed = 10;
  settings.cacla_runs = 2;
  const std::vector<pipeline_step> steps = pipeline_steps(settings);
  // Counts the steps with a numbered seed; those that leave the loop body early do not advance it.
  std::uint32_t number = 0;
  int training_runs = 0;
  for (const pipeline_step& s : steps) {
    SCOPED_TRACE(s.row);
    ASSERT_NE(s.figure, nullptr);
    if (s.experiment.empty()) {
      EXPECT_EQ(s.summary_key, 'l');
      // Seeing both training runs counted at this point proves that the summary comes after them.
      EXPECT_EQ(training_runs, 2);  // it sums up every training run
      continue;
    }
    const experiment* e = experiment_by_name(s.experiment);
    ASSERT_NE(e, nullptr) << s.experiment;
    if (e->program) {
      // Its own program draws no random numbers: no seed, and the steps
      // after it keep the seeds they had without it.
      EXPECT_EQ(s.seed, 0u);
      continue;
    }
    if (s.experiment == "arm-oracle") {
      // The yardstick draws with a seed outside the numbering, so that the
      // steps after it keep the seeds they had without it.
      EXPECT_EQ(s.seed, 11u);
      EXPECT_EQ(s.arguments, (std::vector<std::string>{"--seed", "11"}));
      continue;
    }
    // The number goes up before it is added: the first numbered step gets 10 + 1 + 2 = 13 and the
    // 23rd gets 35.
    EXPECT_EQ(s.seed, 10 + ++number + 2);
    if (!s.arguments.empty()) {
      EXPECT_EQ(s.arguments, (std::vector<std::string>{"--seed", std::to_string(s.seed)}));
    }
    if (s.experiment == "cacla-train") ++training_runs;
  }
  // Holds for cacla_runs = 2, since the training runs are numbered steps as well.
  EXPECT_EQ(number, 23u);
  EXPECT_EQ(steps.front().experiment, "workspace");
  EXPECT_EQ(steps.back().typed, "cyl");
}

// The figures of results.md from records made by hand.
TEST(Pipeline, RowsAreRenderedFromTheRecords) {
  pipeline_settings settings;
  settings.scene = "csbrgb";
  settings.query = "r";
  const std::vector<pipeline_step> steps = pipeline_steps(settings);
  // Finds the first step of that name, or the summary step, for which the name is ignored.
  // ADD_FAILURE does not end the test, so a miss still returns a valid reference, to the first
  // step.
  auto step_of = [&](const std::string& experiment, bool summary = false) -> const pipeline_step& {
    for (const pipeline_step& s : steps)
      if (summary ? s.summary_key == 'l' : s.experiment == experiment) return s;
    ADD_FAILURE() << experiment;
    return steps.front();
  };
  // 150 episodes of "point" rewarded -1 then -2 ..., 50 of "push".
  json rewards = json::array();
  // Rewards are -2 for episodes 0 to 49, -1 for 50 to 99 and -2 for 100 to 149. The first 100
  // average (50 * -2 + 50 * -1) / 100 = -1.5, and so do the last 100, while all 150 together would
  // give -1.67.
  for (int i = 0; i < 150; ++i) rewards.push_back({0, i % 3, -1.0 - (i >= 100 ? 1.0 : 0.0) - (i < 50 ? 1.0 : 0.0)});
  for (int i = 0; i < 50; ++i) rewards.push_back({2, 1, 0.5});
  const std::vector<json> records = {
      {{"experiment", "cacla-train"}, {"figures", {{"episode_rewards", rewards}, {"logged_steps", 7000}}}}};
  const json none = nullptr;
  // The summary has no record of its own and works from the list of all records. Push has just 50
  // episodes, which serve for both averages; touch has none and must give 0.00.
  EXPECT_EQ(step_of("", true).figure({none, records, settings}),
            "point -1.50 -> -1.50 (150 episodes); touch 0.00 -> 0.00 (0 episodes); push 0.50 -> 0.50 (50 episodes)");

  const json answer = {{"figures", {{"answer_location", 1}, {"shapes", json::object()}}}};
  // The record holds just the answer, 1 for middle; the true place follows from the scene and
  // query in the settings.
  EXPECT_EQ(step_of("typed-query").figure({answer, records, settings}), "middle (true: left)");
  const json critic = {{"figures", {{"errors_per_hidden_size", {{5, 0.5, 0.3}, {10, 0.4, 0.2}, {15, 0.1, 0.2}}}}}};
  // Each row is hidden size, training error, test error. Sizes 10 and 15 tie at 0.2 and the
  // earlier row wins; the row for 15 is shown as well.
  EXPECT_EQ(step_of("fit-critic").figure({critic, records, settings}),
            "best test error 0.2000 at nc 10 (training 0.4000); nc 15: 0.1000 / 0.2000");
  const json critic_data = {{"figures", {{"steps", 5905}}}};
  // 5905 is the step's own figure, while 7000 is logged_steps from the cacla-train record.
  EXPECT_EQ(step_of("critic-data").figure({critic_data, records, settings}), "first 5905 of 7000 logged steps");
  const json weights = {{"figures", {{"training_steps", 1064800}}}};
  EXPECT_EQ(step_of("esn-weights").figure({weights, records, settings}), "trained on 1,064,800 steps");
}

// The pipeline stops at the first step that fails, says why (the step's own
// reason from its record, or why it could not run) and writes no results.md.
TEST(Pipeline, StopsAtTheFirstFailingStepAndSaysWhy) {
  // A directory in place of table.png or of the log blocks that file, and a plain file called logs
  // blocks the directory. The first message is checked in two pieces, which leaves the path before
  // table.png open.
  const struct {
    const char* name;
    const char* in_the_way;  // a directory, or with "file:" a file, where the pipeline writes
    const char* said;
    const char* also;
  } cases[] = {
      {"the table picture cannot be written", "table.png/in the way",
       "step 1 (workspace) failed: exit status 1: cannot write \"", "table.png\": "},
      {"the step's log cannot be written", "logs/01-workspace.log",
       "step 1 (workspace) failed: cannot write its log \"logs/01-workspace.log\": Is a directory\n",
       "nothing after this step was run"},
      {"the log directory cannot be made", "file:logs", "pipeline: cannot create the directory \"logs\"",
       "nothing was run"},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    const std::string way = c.in_the_way;
    // rfind from position 0 tests for the prefix, and substr(5) drops its five characters.
    if (way.rfind("file:", 0) == 0)
      write_text(dir.file(way.substr(5)), "in the way\n");
    else
      fs::create_directories(dir.path() / way);
    const run_result r = run_groundlab("--seed 1 --workdir " + shell_quoted(dir.path()) + " run --pipeline", "");
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_NE(r.output.find(c.said), std::string::npos) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find(c.also), std::string::npos) << c.name << "\n" << r.output;
    // A step that could not be started has no exit status, so no placeholder number may appear in
    // the message.
    EXPECT_EQ(r.output.find("exit status -1"), std::string::npos) << c.name << "\n" << r.output;
    EXPECT_FALSE(fs::exists(dir.path() / "results.md")) << c.name;
    EXPECT_FALSE(fs::exists(dir.path() / "input.txt")) << c.name;
  }
}

}  // namespace
