// Results published as a set: all replaced together or none, temporaries
// never left behind, a journaled set completed after a kill.
#include "numerics/output_set.h"
#include "tests/test_support.h"
#include "world/table_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

int temporaries_in(const fs::path& dir) {
  int n = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    n += e.path().filename().string().find(atomic_temp_infix) != std::string::npos;
  return n;
}

int lines_in(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// One member that cannot be published (its target is a directory) or whose
// directory cannot hold files keeps every old file, wherever it stands.
TEST(OutputSet, OneMemberThatCannotBeWrittenKeepsEveryOldFile) {
  const char* const names[] = {"a.txt", "sub/b.txt", "c.txt"};
  for (int blocked = 0; blocked < 4; ++blocked) {
    scratch_dir dir;
    for (const char* n : names) write_text(dir.file(n), "old");
    if (blocked < 3) {
      fs::remove(dir.file(names[blocked]));
      fs::create_directories(dir.file(names[blocked]) + "/inner");
    }
    output_set set;
    testing::internal::CaptureStdout();
    for (const char* n : names) {
      FILE* f = set.add(dir.file(n));
      if (f) std::fputs("new", f);
    }
    if (blocked == 3) set.add(dir.file("a.txt/cannot"));  // a file where a directory must be
    const bool committed = set.commit();
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(committed) << blocked;
    EXPECT_EQ(lines_in(said), 1) << said;
    EXPECT_NE(said.find("none of the results of this run was replaced"), std::string::npos) << said;
    for (int i = 0; i < 3; ++i)
      if (i != blocked) EXPECT_EQ(read_text(dir.file(names[i])), "old") << blocked << " " << names[i];
    EXPECT_EQ(temporaries_in(dir.path()), 0) << blocked;
  }
}

TEST(OutputSet, AWrittenSetReplacesEveryTargetAndTheStaleTemporariesOfEach) {
  scratch_dir dir;
  write_text(dir.file("a.txt"), "old");
  write_text(dir.file("a.txt.tmp.Ab12Cd"), "left by a kill");
  write_text(dir.file("m/b.txt.tmp.zzzzzz"), "left by a kill");
  write_text(dir.file("a.txt.tmp.notmine"), "not a temporary of ours");
  output_set set;
  std::fputs("A", set.add(dir.file("a.txt")));
  matrix_owner m = matrix_of(1, 1, {2});
  ASSERT_TRUE(set.add_matrix(m.get(), dir.file("m/b.txt")));
  ASSERT_TRUE(set.commit());
  EXPECT_EQ(read_text(dir.file("a.txt")), "A");
  EXPECT_EQ(read_text(dir.file("m/b.txt")), "+2.0000000000000000000000000 \n\n");
  EXPECT_EQ(temporaries_in(dir.path()), 1);  // only the name that is not ours
}

// A kill after the journal was written: the next start finishes the set,
// and a set killed before its journal leaves the old files.
TEST(OutputSet, AJournalCompletesTheRenamesItLists) {
  scratch_dir dir;
  write_text(dir.file("x/W_0.txt"), "old x");
  write_text(dir.file("y/W_0.txt"), "old y");
  write_text(dir.file("y/W_0.txt.tmp.123456"), "new y");  // x was renamed before the kill
  const std::string journal = dir.file("weights.journal");
  write_text(journal, dir.file("x/W_0.txt.tmp.abcdef") + "\n" + dir.file("x/W_0.txt") + "\n" +
                          dir.file("y/W_0.txt.tmp.123456") + "\n" + dir.file("y/W_0.txt") + "\n");
  write_text(dir.file("x/W_0.txt"), "new x");
  output_set_recover(journal);
  EXPECT_EQ(read_text(dir.file("x/W_0.txt")), "new x");
  EXPECT_EQ(read_text(dir.file("y/W_0.txt")), "new y");
  EXPECT_FALSE(fs::exists(journal));
  EXPECT_EQ(temporaries_in(dir.path()), 0);

  output_set set;
  std::fputs("newer", set.add(dir.file("x/W_0.txt")));
  ASSERT_TRUE(set.commit_journaled(journal));
  EXPECT_EQ(read_text(dir.file("x/W_0.txt")), "newer");
  EXPECT_FALSE(fs::exists(journal));
}

// Key "g" with one of its three files blocked: the old data set stays whole.
TEST(OutputSet, CollectionWithABlockedFileKeepsTheOldDataSet) {
  scratch_dir dir;
  unsetenv("DISPLAY");
  ASSERT_TRUE(write_png(table_picture(), dir.file("table.png")));
  write_text(dir.file("input.txt"), "old input");
  write_text(dir.file("command_desc.txt"), "old descriptions");
  fs::create_directories(dir.file("desired.txt"));
  const run_result r = run_groundlab("--seed 2 --no-windows --workdir '" + dir.path().string() + "'", "g");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("ERROR: cannot write \"desired.txt\": it is a directory; none of the results"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(read_text(dir.file("input.txt")), "old input");
  EXPECT_EQ(read_text(dir.file("command_desc.txt")), "old descriptions");
  EXPECT_EQ(temporaries_in(dir.path()), 0);
}

}  // namespace
