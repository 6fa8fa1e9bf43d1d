#include "numerics/random_source.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <vector>

#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace {

TEST(RandomSource, ReproducesTheClassicSequence) {
  random_seed(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int e : expected) EXPECT_EQ(random_draw(), e);
  random_seed(1);
  EXPECT_EQ(random_draw(), 41);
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

// What killed runs left: a weight save cut between its renames is finished
// and temporaries are removed at start, before any key runs.
TEST(Leftovers, AKilledRunsSaveIsCompletedAndItsTemporariesRemovedAtStart) {
  scratch_dir dir;
  write_text(dir.file("cacla/actor/W_0.txt"), "new actor");
  write_text(dir.file("cacla/critic/W_0.txt"), "old critic");
  write_text(dir.file("cacla/critic/W_0.txt.tmp.q1w2e3"), "new critic");
  write_text(dir.file("cacla/weights.journal"), "./cacla/actor/W_0.txt.tmp.a1b2c3\n./cacla/actor/W_0.txt\n"
                                                "./cacla/critic/W_0.txt.tmp.q1w2e3\n./cacla/critic/W_0.txt\n");
  write_text(dir.file("critic/5905/train_out.txt.tmp.Zx9Yw8"), "partial");
  write_text(dir.file("input.txt.tmp.abcdef"), "partial");
  write_text(dir.file("notes.tmp.txt"), "a user's file");
  run_result r = run_groundlab("--workdir '" + dir.path().string() + "'", "q");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(read_text(dir.file("cacla/critic/W_0.txt")), "new critic");
  EXPECT_EQ(read_text(dir.file("cacla/actor/W_0.txt")), "new actor");
  EXPECT_FALSE(std::filesystem::exists(dir.file("cacla/weights.journal")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("critic/5905/train_out.txt.tmp.Zx9Yw8")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("input.txt.tmp.abcdef")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("notes.tmp.txt")));
}

}  // namespace
