#include "numerics/random_source.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace {

TEST(RandomSource, ReproducesTheClassicSequence) {
  random_source random;
  random.seed(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int e : expected) EXPECT_EQ(random.draw(), e);
  random.seed(1);
  EXPECT_EQ(random.draw(), 41);
}

TEST(MenuLoop, EndsOnQOrEndOfInputAndIgnoresOtherCharacters) {
  struct { const char* input; } cases[] = {{"q"}, {"x\nq"}, {"Q\n0 2 4 6 8 Z\n"}, {""}, {"qr"}};
  scratch_dir dir;
  for (const auto& c : cases) {
    run_result r = run_groundlab("--seed 1 --workdir '" + dir.path().string() + "'", c.input);
    EXPECT_EQ(r.status, 0) << c.input;
    EXPECT_EQ(r.output, "") << c.input;
  }
}

TEST(Options, RefuseUnknownOptionsAndBadValues) {
  std::vector<const char*> bad = {"--bogus",     "--seed",       "--seed abc", "--seed -1", "--seed 99999999999",
                                   "--world moon", "--workdir /nonexistent/groundlab"};
#ifndef GROUNDLAB_HAVE_YARP
  bad.push_back("--world yarp");  // refused only where the build has no YARP
#endif
  for (const char* args : bad) {
    run_result r = run_groundlab(args, "q");
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.output.find("groundlab:"), std::string::npos) << args;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << args << ": " << r.output;
  }
  run_result help = run_groundlab("--help", "");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("--seed N"), std::string::npos);
}

// A second groundlab on a working directory in use refuses with one line
// and leaves the first alone.
TEST(WorkdirLock, ASecondProgramOnTheSameDirectoryRefuses) {
  scratch_dir dir;
  const std::string args = "--seed 1 --workdir '" + dir.path().string() + "'";
  FILE* first = popen(("'" GROUNDLAB_BINARY "' " + args + " > /dev/null 2>&1").c_str(), "w");
  ASSERT_NE(first, nullptr);
  // Wait until the first holds the lock.
  const int probe = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(probe, 0);
  for (int tries = 0; tries < 2000 && flock(probe, LOCK_EX | LOCK_NB) == 0; ++tries) {
    flock(probe, LOCK_UN);
    usleep(5000);
  }
  run_result second = run_groundlab(args, "r\nq\n");
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.output, "groundlab: another groundlab is running in the working directory \"" +
                               std::filesystem::canonical(dir.path()).string() + "\"; not starting\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("save")));  // its "r" never ran
  std::fputs("r\nq\n", first);
  EXPECT_EQ(pclose(first), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.file("save/W_0.txt")));
  EXPECT_EQ(flock(probe, LOCK_EX | LOCK_NB), 0);  // released when the first ended
  close(probe);
}

// Every program that works in a directory takes its lock: while another
// holds it, each refuses in one line and writes nothing, whatever descriptor
// it is handed as a pipeline's.
TEST(WorkdirLock, EveryProgramRefusesADirectoryInUse) {
  scratch_dir dir;
  const std::string d = "'" + dir.path().string() + "'";
  const int held = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  struct program_case {
    const char* program;
    std::string command;  // run by sh in the directory
  };
  const program_case cases[] = {
      {"groundlab-prepare", "exec '" GROUNDLAB_PREPARE_BINARY "' lang-hidden"},
      {"groundlab-replay", "exec '" GROUNDLAB_REPLAY_BINARY "'"},
      {"groundlab", "exec '" GROUNDLAB_BINARY "' --seed 1 run --pipeline"},
      {"groundlab", "exec '" GROUNDLAB_BINARY "' run reset-classifier"},
      // Another open of the directory is not the holder's descriptor.
      {"groundlab", "exec 7< .; GROUNDLAB_WORKDIR_LOCK_FD=7 exec '" GROUNDLAB_BINARY "' run reset-classifier"},
      {"groundlab", "GROUNDLAB_WORKDIR_LOCK_FD=0 exec '" GROUNDLAB_BINARY "' run reset-classifier"},
  };
  for (const program_case& c : cases) {
    SCOPED_TRACE(c.command);
    const run_result r = run_program("/bin/sh", "-c \"cd " + d + " && " + c.command + "\"", "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, std::string(c.program) + ": another groundlab is running in the working directory \"" +
                            std::filesystem::canonical(dir.path()).string() + "\"; not starting\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
  close(held);
}

// groundlab-prepare workspace DIR locks DIR, the directory it writes, not
// the one it is started in: with DIR in use it replaces nothing there; with
// its own directory in use it still makes DIR.
TEST(WorkdirLock, TheWorkspaceStepLocksTheDirectoryItMakes) {
  scratch_dir here, dir;
  write_text(dir.file("table.png"), "kept");
  const int held = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  const run_result r = run_program(GROUNDLAB_PREPARE_BINARY, "workspace '" + dir.path().string() + "'", "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "groundlab-prepare: another groundlab is running in the directory \"" + dir.path().string() +
                          "\"; not starting\n");
  EXPECT_EQ(read_text(dir.file("table.png")), "kept");
  EXPECT_FALSE(std::filesystem::exists(dir.file("results.jsonl")));
  close(held);

  const int here_held = open(here.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(here_held, 0);
  ASSERT_EQ(flock(here_held, LOCK_EX | LOCK_NB), 0);
  const run_result made = run_program(
      "/bin/sh", "-c \"cd '" + here.path().string() + "' && exec '" GROUNDLAB_PREPARE_BINARY "' workspace ws\"", "");
  EXPECT_EQ(made.status, 0) << made.output;
  EXPECT_TRUE(std::filesystem::exists(here.file("ws/table.png")));
  close(here_held);
}

// The pipeline's steps run under the lock it holds, handed down as an
// inherited descriptor of the directory.
TEST(WorkdirLock, AStepWorksUnderThePipelinesLock) {
  scratch_dir dir;
  const int held = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);  // inherited by the step
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  const std::string command = "cd '" + dir.path().string() + "' && GROUNDLAB_WORKDIR_LOCK_FD=" + std::to_string(held) +
                              " exec '" GROUNDLAB_BINARY "' --seed 1 run reset-classifier";
  const run_result r = run_program("/bin/sh", "-c \"" + command + "\"", "");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(std::filesystem::exists(dir.file("save/W_1.txt")));
  close(held);
}

// What killed runs left: a set cut between its renames is finished from its
// journal and the program's own temporaries are removed at start, before any
// key runs; a user's files that only look like temporaries stay.
TEST(Leftovers, KilledRunsSetsAreCompletedAndOnlyTheirTemporariesRemovedAtStart) {
  scratch_dir dir;
  // The learner's save, cut after the actor's rename.
  write_text(dir.file("cacla/actor/W_0.txt"), "new actor");
  write_text(dir.file("cacla/critic/W_0.txt"), "old critic");
  write_text(dir.file("cacla/critic/W_0.txt.tmp.groundlab-q1w2e3"), "new critic");
  write_text(dir.file("cacla/weights.journal"),
             "groundlab result set cacla-weights\n"
             "./cacla/actor/W_0.txt.tmp.groundlab-a1b2c3\n./cacla/actor/W_0.txt\n"
             "./cacla/critic/W_0.txt.tmp.groundlab-q1w2e3\n./cacla/critic/W_0.txt\n");
  // Key "7", cut after its error file was renamed.
  write_text(dir.file("experimental/error.txt"), "new errors");
  write_text(dir.file("experimental/save/W_2.txt"), "old weights");
  write_text(dir.file("experimental/save/W_2.txt.tmp.groundlab-Zz9Yy8"), "new weights");
  write_text(dir.file("experimental/perceptron-scene-codes.journal"),
             "groundlab result set perceptron-scene-codes\n"
             "./experimental/error.txt.tmp.groundlab-AbCdEf\n./experimental/error.txt\n"
             "./experimental/save/W_2.txt.tmp.groundlab-Zz9Yy8\n./experimental/save/W_2.txt\n");
  // Temporaries of killed writes.
  write_text(dir.file("critic/5905/train_critic_out.txt.tmp.groundlab-Zx9Yw8"), "partial");
  write_text(dir.file("input.txt.tmp.groundlab-abcdef"), "partial");
  // A user's files.
  const char* const users[] = {"notes.tmp.txt", "thesis.tmp.backup", "lang/run.tmp.second", "input.txt.tmp.abcdef",
                               "notes/x.txt.tmp.groundlab-abcdef"};
  for (const char* name : users) write_text(dir.file(name), "a user's file");
  run_result r = run_groundlab("--workdir '" + dir.path().string() + "'", "q");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(read_text(dir.file("cacla/critic/W_0.txt")), "new critic");
  EXPECT_EQ(read_text(dir.file("cacla/actor/W_0.txt")), "new actor");
  EXPECT_EQ(read_text(dir.file("experimental/save/W_2.txt")), "new weights");
  EXPECT_EQ(read_text(dir.file("experimental/error.txt")), "new errors");
  EXPECT_FALSE(std::filesystem::exists(dir.file("cacla/weights.journal")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("experimental/perceptron-scene-codes.journal")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("critic/5905/train_critic_out.txt.tmp.groundlab-Zx9Yw8")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("input.txt.tmp.groundlab-abcdef")));
  for (const char* name : users) EXPECT_EQ(read_text(dir.file(name)), "a user's file") << name;
}

// A journal that names arbitrary files is not carried out: one line at
// start, nothing renamed.
TEST(Leftovers, AJournalNamingArbitraryFilesIsRefusedAtStart) {
  scratch_dir dir;
  write_text(dir.file("input.txt"), "input");
  write_text(dir.file("desired.txt"), "desired");
  write_text(dir.file("cacla/weights.journal"), "input.txt\ndesired.txt\n");
  run_result r = run_groundlab("--workdir '" + dir.path().string() + "'", "q");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
  EXPECT_NE(r.output.find("\"./cacla/weights.journal\" is not a journal"), std::string::npos) << r.output;
  EXPECT_EQ(read_text(dir.file("input.txt")), "input");
  EXPECT_EQ(read_text(dir.file("desired.txt")), "desired");
}

}  // namespace
