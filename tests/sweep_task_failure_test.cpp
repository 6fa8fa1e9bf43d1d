// A task whose pipeline starts and fails at a later step: the task's failure
// record carries the end of its log, the sweep ends with the failure status,
// and the next run of the study runs the task again from a clean start.
#include "tests/support/shell_quoted.h"
#include "tests/test_support.h"
#include "tests/support/count_of.h"
#include "workspace/advisory_lock.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace {
namespace fs = std::filesystem;
using json = nlohmann::json;

// groundlab in a directory of its own whose groundlab-prepare runs the real
// one but fails the scene classifier's training (the pipeline's third step,
// after the workspace and the scene collection), noting each command it is
// given in calls.txt.
struct failing_programs {
  scratch_dir dir;
  std::string groundlab = dir.file("bin/groundlab");
  std::string calls = dir.file("calls.txt");

  failing_programs() {
    fs::create_directories(dir.file("bin"));
    fs::copy_file(GROUNDLAB_BINARY, groundlab);
    const std::string prepare = dir.file("bin/groundlab-prepare");
    write_text(prepare, "#!/bin/sh\necho \"$1\" >> " + shell_quoted(calls) +
                            "\nif [ \"$1\" = scene-classifier ]; then\n"
                            "  echo 'scene-classifier: cannot read the scene data set (the disk went away)'\n"
                            "  exit 3\nfi\nexec " +
                            shell_quoted(GROUNDLAB_PREPARE_BINARY) + " \"$@\"\n");
    chmod(prepare.c_str(), 0755);
  }
};

TEST(SweepTaskFailure, APipelineFailingAtALaterStepIsRecordedWithItsLogsEndAndRunsAgain) {
  failing_programs programs;
  scratch_dir d;
  write_text(d.file("study.json"), R"({"name": "broken", "seeds": [1, 2], "variants": {"a": {}}})");
  const std::string args =
      "sweep " + shell_quoted(d.file("study.json")) + " --dir " + shell_quoted(d.file("out")) + " --jobs 2";
  const run_result first = run_program(programs.groundlab, args, "");
  EXPECT_EQ(first.status, 12) << first.output;
  EXPECT_NE(first.output.find("sweep: 0 of 2 tasks finished, 2 failed"), std::string::npos) << first.output;
  json before[2];
  for (int seed : {1, 2}) {
    SCOPED_TRACE(seed);
    const std::string task = d.file("out/a/seed-") + std::to_string(seed);
    ASSERT_TRUE(fs::exists(task + ".failed")) << first.output;
    EXPECT_FALSE(fs::exists(task + ".done"));
    before[seed - 1] = json::parse(read_text(task + ".failed"));
    const json& record = before[seed - 1];
    EXPECT_EQ(record.at("why"), "the pipeline ended with status 1");
    // The end of the log: the failed step, its own last words, and no step after it.
    const std::string last = record.at("last_lines").dump();
    EXPECT_NE(last.find("pipeline: step 3 (train scene classifier) failed: exit status 3"), std::string::npos)
        << last;
    EXPECT_NE(last.find("scene-classifier: cannot read the scene data set (the disk went away)"), std::string::npos)
        << last;
    EXPECT_NE(last.find("nothing after this step was run"), std::string::npos) << last;
    // The steps before it ran and left their results.
    EXPECT_TRUE(fs::exists(task + "/input.txt"));
    EXPECT_FALSE(fs::exists(task + "/save/W_0.txt"));
    EXPECT_NE(first.output.find("sweep: failed: a, seed " + std::to_string(seed) +
                                ": the pipeline ended with status 1"),
              std::string::npos)
        << first.output;
  }
  EXPECT_NE(first.output.find("scene-classifier: cannot read the scene data set"), std::string::npos) << first.output;
  EXPECT_EQ(count_of(read_text(programs.calls), "scene-classifier\n"), 2);

  // Failed tasks are unfinished: the next run starts each again from a clean
  // workspace and log, and they fail again the same way.
  const run_result second = run_program(programs.groundlab, args, "");
  EXPECT_EQ(second.status, 12) << second.output;
  EXPECT_EQ(second.output.find("finished before"), std::string::npos) << second.output;
  EXPECT_EQ(count_of(read_text(programs.calls), "workspace\n"), 4);
  EXPECT_EQ(count_of(read_text(programs.calls), "scene-classifier\n"), 4);
  for (int seed : {1, 2}) {
    SCOPED_TRACE(seed);
    const std::string task = d.file("out/a/seed-") + std::to_string(seed);
    const json again = json::parse(read_text(task + ".failed"));
    EXPECT_GE(again.at("started").get<double>(), before[seed - 1].at("ended").get<double>());
    EXPECT_NE(again.at("last_lines").dump().find("step 3 (train scene classifier) failed"), std::string::npos);
    EXPECT_EQ(count_of(read_text(task + ".log"), "failed: exit status 3"), 1) << "one attempt in the log";
  }

  // A workspace a groundlab still works in is not removed from under it:
  // that task fails, saying so, and its files stay.
  const std::string held = d.file("out/a/seed-1");
  advisory_lock in_use;
  ASSERT_EQ(in_use.take(held), advisory_lock::outcome::taken);
  const run_result third = run_program(programs.groundlab, args, "");
  EXPECT_EQ(third.status, 12) << third.output;
  EXPECT_NE(third.output.find("sweep: failed: a, seed 1: another groundlab is running in its workspace " + held +
                              "; it was left as it is"),
            std::string::npos)
      << third.output;
  EXPECT_TRUE(fs::exists(held + "/input.txt"));
  EXPECT_EQ(count_of(read_text(programs.calls), "workspace\n"), 5);
}
}  // namespace
