// What is at a path, asked without an exception, and the programs that ask
// about paths a user damaged: one line and a failure status, never an abort.
#include "numerics/path_state.h"
#include "tests/test_support.h"
#include "tests/support/count_of.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Damage is kept apart from absence: a dangling link or a path through a plain file is reported
// with a reason, while a missing name or an empty path is simply absent.
TEST(PathState, EachKindAndEachDamageWithItsReason) {
  scratch_dir dir;
  write_text(dir.file("plain"), "x");
  fs::create_directory(dir.file("folder"));
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
  // Link targets are relative, so they resolve inside the scratch directory; "loop" points to
  // itself and can never be resolved.
  fs::create_symlink("plain", dir.file("to-plain"));
  fs::create_symlink("nowhere", dir.file("dangling"));
  fs::create_symlink("loop", dir.file("loop"));
  const struct {
    std::string path;
    path_kind kind;
    std::string reason;
  } cases[] = {
      {dir.file("nothing"), path_kind::absent, ""},
      {"", path_kind::absent, ""},
      {dir.file("plain"), path_kind::file, ""},
      {dir.file("to-plain"), path_kind::file, ""},
      {dir.file("folder"), path_kind::directory, ""},
      {dir.file("fifo"), path_kind::other, ""},
      {dir.file("dangling"), path_kind::damaged, "a link to nothing"},
      {dir.file("loop"), path_kind::damaged, "Too many levels of symbolic links"},
      {dir.file("loop/W_0.txt"), path_kind::damaged, "Too many levels of symbolic links"},
      {dir.file("plain/W_0.txt"), path_kind::damaged, "Not a directory"},
      {dir.file(std::string(300, 'n')), path_kind::damaged, "File name too long"},
  };
  for (const auto& c : cases) {
    const path_state s = path_state_of(c.path);
    EXPECT_EQ(s.kind, c.kind) << c.path;
    EXPECT_EQ(s.reason, c.reason) << c.path;
  }
}

// Linux lets a process remove the empty directory it stands in, after which the current path can
// no longer be found. The query then returns no value and puts the reason in why.
TEST(PathState, AWorkingDirectoryThatWasRemovedIsSaidNotNamed) {
  scratch_dir dir;
  fs::create_directory(dir.file("gone"));
  std::string why;
  {
    working_dir inside(dir.file("gone"));
    ASSERT_EQ(rmdir(dir.file("gone").c_str()), 0);
    EXPECT_FALSE(working_directory(why));
    EXPECT_EQ(why, "the working directory was removed");
  }
  // Leaving the block has restored the earlier directory, so the same query succeeds again.
  EXPECT_EQ(working_directory(why), fs::current_path().string());
}

// A study directory a user damaged, and a pipeline started in a removed
// directory: one line naming what is wrong, status 1 or 2.
TEST(PathState, TheProgramsSayWhatIsWrongWithADamagedPath) {
  // The 300-character name exceeds the usual limit of 255 for one path component, so the lookup
  // itself fails instead of finding nothing.
  scratch_dir dir;
  fs::create_symlink("L", dir.file("L"));
  fs::create_directory(dir.file("gone"));
  const std::string loop = "'" + dir.file("L") + "'", longer = "'" + dir.file(std::string(300, 'd')) + "'";
  const struct {
    std::string args;
    std::string says;
  } cases[] = {
      {"sweep --summarize " + loop, "Too many levels of symbolic links"},
      {"sweep --summarize " + longer, "File name too long"},
      {"sweep --task 0 " + loop, "Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    const run_result r = run_groundlab(c.args, "");
    EXPECT_TRUE(r.status == 1 || r.status == 2) << c.args << ": " << r.status << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
    // A single newline in the whole output proves that no second message or exception text follows
    // the reason.
    EXPECT_EQ(count_of(r.output, "\n"), 1) << c.args << "\n" << r.output;
  }
  // The program inherits this directory when it starts. Removing it beforehand makes the failure
  // come from the inherited directory, not from an argument.
  working_dir inside(dir.file("gone"));
  ASSERT_EQ(rmdir(dir.file("gone").c_str()), 0);
  const run_result r = run_groundlab("--seed 3 run --pipeline", "");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("the working directory was removed"), std::string::npos) << r.output;
  // The failed pipeline must not bring the removed directory back.
  EXPECT_FALSE(fs::exists(dir.file("gone")));
}

}  // namespace
