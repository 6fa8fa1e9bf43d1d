// A run that failed is recorded as failed: a non-zero status, the reason,
// and no figure taken from files an earlier run left.
#include "experiments/experiment_registry.h"
#include "experiments/records/run_record.h"
#include "numerics/failure_line.h"
#include "numerics/gsl_owners.h"
#include "tests/test_support.h"
#include "tests/support/builtin_context.h"
#include "tests/support/records_in.h"
#include "tests/support/shell_quoted.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// The first line of the output that opens with "ERROR", without "ERROR: ".
std::string first_error(const std::string& output) {
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("ERROR: ", 0) == 0) return line.substr(7);
  return "";
}

int says_error(const run_context&, run_record&, const experiment_arguments&) {
  failure_line("ERROR: the data set is %s\n", "short");
  return 0;
}
int says_nothing(const run_context&, run_record&, const experiment_arguments&) {
  std::printf("done\n");
  return 0;
}
int refuses_usage(const run_context&, run_record&, const experiment_arguments&) {
  failure_line("groundlab-prepare demo: needs %d names\n", 2);
  return 2;
}
int gives_status_only(const run_context&, run_record&, const experiment_arguments&) { return 1; }
int allocates_too_much(const run_context&, run_record&, const experiment_arguments&) {
  matrix_owner m = make_matrix(SIZE_MAX / 4, 3);
  std::printf("never here %zu\n", m->size1);
  return 0;
}

// Every way a run can end, and what its record and console say.
TEST(RunFailure, TheRecordHoldsTheStatusAndTheReasonOfAFailedRun) {
  const struct {
    const char* name;
    int (*run)(const run_context&, run_record&, const experiment_arguments&);
    int status;
    const char* error;  // nullptr: the record has no "error"
    const char* printed;
  } cases[] = {
      {"an ERROR line", says_error, 1, "the data set is short", "ERROR: the data set is short\n"},
      {"nothing wrong", says_nothing, 0, nullptr, "done\n"},
      {"a refusal with its own status", refuses_usage, 2, "groundlab-prepare demo: needs 2 names",
       "groundlab-prepare demo: needs 2 names\n"},
      {"a status without a line", gives_status_only, 1, "status 1", ""},
      {"an allocation that cannot be had", allocates_too_much, 1,
       "no memory for a 4611686018427387903 x 3 matrix; the run stops",
       "ERROR: no memory for a 4611686018427387903 x 3 matrix; the run stops\n"},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    working_dir in(dir.path());
    const experiment e{'\0', c.name, "", {}, {}, c.run};
    testing::internal::CaptureStdout();
    const int status = run_recorded(builtin_context(), e, {});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(out, c.printed) << c.name;
    const std::vector<json> records = records_in(results_log_path);
    ASSERT_EQ(records.size(), 1u) << c.name;
    EXPECT_EQ(records[0].at("status"), c.status) << c.name;
    if (c.error) {
      EXPECT_EQ(records[0].value("error", ""), c.error) << c.name;
    } else {
      EXPECT_FALSE(records[0].contains("error")) << c.name;
    }
  }
  // A failure belongs to its run: the next run starts clean.
  scratch_dir dir;
  working_dir in(dir.path());
  failure_line("ERROR: left over\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(run_recorded(builtin_context(), experiment{'\0', "clean", "", {}, {}, says_nothing}, {}), 0);
  testing::internal::GetCapturedStdout();
  // A run whose record is lost has failed, whatever it did.
  fs::remove(results_log_path);
  fs::create_directory(results_log_path);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_recorded(builtin_context(), experiment{'\0', "clean", "", {}, {}, says_nothing}, {}), 1);
  testing::internal::GetCapturedStdout();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("results.jsonl: cannot append the run's record"), std::string::npos) << said;
}

// The reason is the run's: a watch hears the lines said on its own thread
// while it lives (the innermost of nested ones alone), the first one only.
TEST(RunFailure, AWatchHearsOnlyTheLinesOfItsOwnRun) {
  testing::internal::CaptureStdout();
  const failure_watch outer;
  {
    const failure_watch inner;
    failure_line("ERROR: inner one\n");
    std::thread([] { failure_line("ERROR: said on another thread\n"); }).join();
    EXPECT_EQ(inner.reason(), std::optional<std::string>("inner one"));
  }
  EXPECT_FALSE(outer.reason());
  {
    const failure_watch quiet(true);
    failure_line("ERROR: kept, not printed\n");
    EXPECT_EQ(quiet.reason(), std::optional<std::string>("kept, not printed"));
  }
  failure_line("ERROR: outer one\nsecond line\n");
  failure_note("later");
  EXPECT_EQ(outer.reason(), std::optional<std::string>("outer one"));
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("said on another thread"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("kept, not printed"), std::string::npos) << printed;
}

// Every key that fails in a directory that lacks its inputs (or holds
// damaged ones) exits "groundlab run" with status 1 and records status 1 with
// the ERROR line it printed; outputs an earlier run left are not counted.
TEST(RunFailure, EveryKeyThatFailsIsRecordedAsFailedAndFailsTheCommand) {
  const struct {
    const char* name;
    std::function<void()> set_up;
    const char* typed;
  } cases[] = {
      {"collect-scenes", [] { write_text("command_desc.txt", "old\nold\n"); }, ""},
      {"typed-scene", [] {}, ""},
      {"typed-query", [] {}, ""},
      {"reset-classifier", [] { write_text("save", "a file where the directory goes\n"); }, ""},
      {"evaluate-classifier", [] {}, ""},
      {"perceptron-scene-codes", [] {}, ""},
      {"perceptron-words", [] {}, ""},
      {"fit-actor", [] {}, ""},
      {"fit-critic", [] {}, ""},
      {"esn-words", [] {}, ""},
      {"esn-actions", [] {}, ""},
      {"esn-location", [] {}, ""},
      {"esn-actions-scenes", [] {}, ""},
      {"cacla-train",
       [] {
         write_text("cacla/actor", "a file where the directory goes\n");
         write_text("critic_input.txt", "1 2\n3 4\n");
         write_text("m2/rewardc.txt", "0 0 -1.000000 \n");
       },
       ""},
      {"cacla-replay",
       [] {
         fs::create_directories("cacla/critic");
         write_text("cacla/critic/W_0.txt", "1\n");
         ASSERT_EQ(mkfifo("cacla/critic/W_1.txt", 0644), 0);
         write_text("m2/reward.txt", "0 0 -1.000000 \n");
       },
       ""},
      {"cacla-record",
       [] {
         fs::create_directories("cacla/actor");
         fs::create_symlink("W_0.txt", "cacla/actor/W_0.txt");
       },
       ""},
  };
  std::set<std::string> names;
  for (const auto& c : cases) names.insert(c.name);
  for (const experiment& e : experiments())
    if (e.key) {
      EXPECT_TRUE(names.count(e.name)) << "no failing case for key " << e.key;
    }

  for (const auto& c : cases) {
    scratch_dir dir;
    {
      working_dir in(dir.path());
      c.set_up();
    }
    const run_result r = run_groundlab("--seed 3 --workdir " + shell_quoted(dir.path()) + " run " + c.name, c.typed);
    EXPECT_EQ(r.status, 1) << c.name << "\n" << r.output;
    const std::vector<json> records = records_in(dir.file(results_log_path));
    ASSERT_EQ(records.size(), 1u) << c.name;
    EXPECT_EQ(records[0].at("status"), 1) << c.name;
    const std::string error = first_error(r.output);
    EXPECT_FALSE(error.empty()) << c.name << "\n" << r.output;
    EXPECT_EQ(records[0].value("error", ""), error) << c.name;
    // Nothing was counted from files; a learner run still says which
    // settings it ran with.
    json figures = records[0].at("figures");
    figures.erase("learner");
    EXPECT_EQ(figures, json({{"shapes", json::object()}})) << c.name;
  }
}

// "groundlab run" stops at the first run that fails: the next would read
// what it did not write.
TEST(RunFailure, RunStopsAtTheFirstFailedExperiment) {
  scratch_dir dir;
  const run_result r = run_groundlab("--workdir " + shell_quoted(dir.path()) + " run fit-actor reset-classifier", "");
  EXPECT_EQ(r.status, 1) << r.output;
  const std::vector<json> records = records_in(dir.file(results_log_path));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].at("experiment"), "fit-actor");
  EXPECT_FALSE(fs::exists(dir.file("save")));
}

// A record whose write comes out short (a full disk, here a file size limit)
// is cut back off: the file keeps only whole lines, and the next record
// starts on a line of its own.
TEST(RunFailure, AShortWriteOfARecordLeavesNoPartOfIt) {
  scratch_dir dir;
  const std::string log = dir.file("results.jsonl");
  const std::string first = "{\"experiment\":\"first\"}\n";
  ASSERT_TRUE(results_log_append(log, first));
  const std::string record = "{\"experiment\":\"cut\",\"figures\":{\"values\":[1,2,3,4,5,6,7,8,9]}}\n";
  for (const rlim_t room : {rlim_t{0}, rlim_t{10}, rlim_t{record.size() - 1}}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Past the limit a write is short, then fails (EFBIG) instead of killing.
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{first.size() + room, first.size() + room};
      setrlimit(RLIMIT_FSIZE, &limit);
      _exit(results_log_append(log, record) ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << room;
    EXPECT_EQ(read_text(log), first) << room;
  }
  ASSERT_TRUE(results_log_append(log, record));
  EXPECT_EQ(read_text(log), first + record);
  // A last line left without its newline (an editor strips it) keeps the
  // next record off it: both stay readable.
  write_text(log, "{\"experiment\":\"edited\"}");
  ASSERT_TRUE(results_log_append(log, record));
  EXPECT_EQ(read_text(log), "{\"experiment\":\"edited\"}\n" + record);
}

// A run's figures read back from its output files come only from files it
// wrote; the shapes likewise.
TEST(RunFailure, RunWroteSeesOnlyTheOutputsChangedByThisRun) {
  scratch_dir dir;
  working_dir in(dir.path());
  write_text("kept.txt", "old\n");
  write_text("replaced.txt", "old\n");
  write_text("appended.txt", "old\n");
  static std::map<std::string, bool> seen;
  const experiment e{'\0', "writer", "", {}, {"kept.txt", "replaced.txt", "appended.txt", "new.txt", "other.txt"},
                     [](const run_context&, run_record& record, const experiment_arguments&) {
                       write_text("replaced.txt.tmp", "old\n");
                       fs::rename("replaced.txt.tmp", "replaced.txt");  // same text, a new file
                       std::FILE* f = std::fopen("appended.txt", "a");
                       std::fputs("more\n", f);
                       std::fclose(f);
                       write_text("new.txt", "new\n");
                       for (const char* p : {"kept.txt", "replaced.txt", "appended.txt", "new.txt", "other.txt",
                                             "undeclared.txt"})
                         seen[p] = record.wrote(p);
                       return 0;
                     }};
  run_recorded(builtin_context(), e, {});
  EXPECT_EQ(seen, (std::map<std::string, bool>{{"kept.txt", false},
                                               {"replaced.txt", true},
                                               {"appended.txt", true},
                                               {"new.txt", true},
                                               {"other.txt", false},
                                               {"undeclared.txt", false}}));
  const json shapes = records_in(results_log_path).at(0).at("figures").at("shapes");
  EXPECT_EQ(shapes, json({{"replaced.txt", {1, 1}}, {"appended.txt", {2, 1}}, {"new.txt", {1, 1}}}));
}

// A request the machine cannot hold is refused in one line, before any
// allocation is tried.
TEST(RunFailure, AnImpossibleRequestIsOneLineAndStatusOne) {
  scratch_dir dir;
  working_dir in(dir.path());
  write_text(dir.file("desired.txt"), "1 0 0\n0 1 0\n0 0 1\n");
  const run_result r = run_program(GROUNDLAB_PREPARE_BINARY,
                                   "success-rate " + shell_quoted(dir.file("desired.txt")) + " " +
                                       shell_quoted(dir.file("desired.txt")) + " 1000000 1000000",
                                   "");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
  EXPECT_NE(r.output.find("holds 9 numbers; a 1000000 x 1000000 matrix needs 1000000000000"), std::string::npos)
      << r.output;
}

// The workspace command records its run in the workspace it made, not in
// the directory it was started from.
TEST(RunFailure, TheWorkspaceRunIsRecordedInTheWorkspace) {
  scratch_dir home;
  working_dir in(home.path());
  const run_result r = run_program(GROUNDLAB_PREPARE_BINARY, "workspace ws", "");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_FALSE(fs::exists(results_log_path));
  const std::vector<json> records = records_in("ws/" + std::string(results_log_path));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].at("experiment"), "workspace");
  EXPECT_EQ(records[0].at("status"), 0);
}

}  // namespace
