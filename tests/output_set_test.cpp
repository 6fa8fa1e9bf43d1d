// Results published as a set: all replaced together or none, temporaries
// never left behind, a journaled set completed after a kill.
#include "numerics/output_set.h"
#include "tests/test_support.h"
#include "world/table_picture.h"
#include "tests/support/lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

int temporaries_in(const fs::path& dir) {
  int n = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    n += e.path().filename().string().find(atomic_temp_infix) != std::string::npos;
  return n;
}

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
    result_set registered{"test", dir.file("test.journal"), {dir.file("a.txt/cannot")}};
    for (const char* n : names) registered.targets.push_back(dir.file(n));
    output_set set(registered);
    testing::internal::CaptureStdout();
    for (const char* n : names) {
      FILE* f = set.add(dir.file(n));
      if (f) std::fputs("new", f);
    }
    if (blocked == 3) set.add(dir.file("a.txt/cannot"));  // a file where a directory must be
    const bool committed = set.commit();
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(committed) << blocked;
    EXPECT_EQ(line_count(said), 1u) << said;
    EXPECT_NE(said.find("none of the results of this run was replaced"), std::string::npos) << said;
    for (int i = 0; i < 3; ++i) {
      if (i != blocked) {
        EXPECT_EQ(read_text(dir.file(names[i])), "old") << blocked << " " << names[i];
      }
    }
    EXPECT_EQ(temporaries_in(dir.path()), 0) << blocked;
    EXPECT_FALSE(fs::exists(registered.journal)) << blocked;
  }
}

// A writer leaves the temporaries of other writers alone: only the clean-up
// at start, under the working directory's lock, removes what a kill left.
TEST(OutputSet, AWrittenSetReplacesEveryTargetAndNoOtherTemporary) {
  scratch_dir dir;
  write_text(dir.file("a.txt"), "old");
  write_text(dir.file("a.txt.tmp.groundlab-Ab12Cd"), "another writer's");
  write_text(dir.file("a.txt.tmp.notmine"), "not a temporary of ours");
  output_set set({"test", dir.file("test.journal"), {dir.file("a.txt"), dir.file("m/b.txt")}});
  std::fputs("A", set.add(dir.file("a.txt")));
  matrix_owner m = matrix_of(1, 1, {2});
  ASSERT_TRUE(set.add_matrix(m.get(), dir.file("m/b.txt")));
  ASSERT_TRUE(set.commit());
  EXPECT_EQ(read_text(dir.file("a.txt")), "A");
  EXPECT_EQ(read_text(dir.file("m/b.txt")), "+2.0000000000000000000000000 \n\n");
  EXPECT_EQ(read_text(dir.file("a.txt.tmp.groundlab-Ab12Cd")), "another writer's");
  EXPECT_TRUE(fs::exists(dir.file("a.txt.tmp.notmine")));
  EXPECT_FALSE(fs::exists(dir.file("test.journal")));
}

// A file the set does not register is never written.
TEST(OutputSet, AnUnregisteredTargetFailsTheSet) {
  scratch_dir dir;
  write_text(dir.file("a.txt"), "old");
  output_set set({"test", dir.file("test.journal"), {dir.file("a.txt")}});
  std::fputs("A", set.add(dir.file("a.txt")));
  testing::internal::CaptureStdout();
  EXPECT_EQ(set.add(dir.file("b.txt")), nullptr);
  EXPECT_FALSE(set.commit());
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(line_count(said), 1u) << said;
  EXPECT_EQ(read_text(dir.file("a.txt")), "old");
  EXPECT_FALSE(fs::exists(dir.file("b.txt")));
  EXPECT_EQ(temporaries_in(dir.path()), 0);
}

// A kill after the journal was written: the next start finishes the set,
// and a set killed before its journal leaves the old files.
TEST(OutputSet, AJournalCompletesTheRenamesItLists) {
  scratch_dir dir;
  const result_set weights{"weights", dir.file("weights.journal"), {dir.file("x/W_0.txt"), dir.file("y/W_0.txt")}};
  write_text(dir.file("x/W_0.txt"), "old x");
  write_text(dir.file("y/W_0.txt"), "old y");
  write_text(dir.file("y/W_0.txt.tmp.groundlab-123456"), "new y");  // x was renamed before the kill
  write_text(weights.journal, "groundlab result set weights\n" + dir.file("x/W_0.txt.tmp.groundlab-abcdef") + "\n" +
                                  dir.file("x/W_0.txt") + "\n" + dir.file("y/W_0.txt.tmp.groundlab-123456") + "\n" +
                                  dir.file("y/W_0.txt") + "\n");
  write_text(dir.file("x/W_0.txt"), "new x");
  EXPECT_TRUE(output_set_recover(weights));
  EXPECT_EQ(read_text(dir.file("x/W_0.txt")), "new x");
  EXPECT_EQ(read_text(dir.file("y/W_0.txt")), "new y");
  EXPECT_FALSE(fs::exists(weights.journal));
  EXPECT_EQ(temporaries_in(dir.path()), 0);

  output_set set(weights);
  std::fputs("newer", set.add(dir.file("x/W_0.txt")));
  ASSERT_TRUE(set.commit());
  EXPECT_EQ(read_text(dir.file("x/W_0.txt")), "newer");
  EXPECT_FALSE(fs::exists(weights.journal));
}

// Only a journal that the set's own publication could have written is
// carried out; anything else is refused in one line and nothing is renamed.
TEST(OutputSet, AJournalNotWrittenByItsSetIsRefused) {
  struct journal_case {
    const char* what;
    std::string text;  // with X for the scratch directory
  };
  const std::string header = "groundlab result set weights\n";
  const journal_case cases[] = {
      {"names arbitrary files", "X/input.txt\nX/desired.txt\n"},
      {"of another set", "groundlab result set other\nX/input.txt.tmp.groundlab-abcdef\nX/input.txt\n"},
      {"unregistered target", header + "X/desired.txt.tmp.groundlab-abcdef\nX/desired.txt\n"},
      {"temporary not of our naming", header + "X/input.txt\nX/W_0.txt\n"},
      {"temporary of another target", header + "X/input.txt.tmp.groundlab-abcdef\nX/W_0.txt\n"},
      {"one good entry, one bad",
       header + "X/W_0.txt.tmp.groundlab-abcdef\nX/W_0.txt\nX/input.txt\nX/desired.txt\n"},
      {"an entry without a target", header + "X/W_0.txt.tmp.groundlab-abcdef\n"},
      {"no entry", header},
  };
  for (const journal_case& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_dir dir;
    const result_set weights{"weights", dir.file("weights.journal"), {dir.file("W_0.txt")}};
    for (const char* name : {"input.txt", "desired.txt", "W_0.txt", "input.txt.tmp.groundlab-abcdef",
                             "desired.txt.tmp.groundlab-abcdef", "W_0.txt.tmp.groundlab-abcdef"})
      write_text(dir.file(name), name);
    std::string text = c.text;
    // Each placeholder once, left to right: the directory's own name may hold "X/".
    for (std::size_t at = text.find("X/"); at != std::string::npos; at = text.find("X/", at)) {
      text.replace(at, 1, dir.path().string());
      at += dir.path().string().size() + 1;
    }
    write_text(weights.journal, text);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(output_set_recover(weights));
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(line_count(said), 1u) << said;
    EXPECT_NE(said.find("nothing in it was carried out"), std::string::npos) << said;
    for (const char* name : {"input.txt", "desired.txt", "W_0.txt", "input.txt.tmp.groundlab-abcdef",
                             "desired.txt.tmp.groundlab-abcdef", "W_0.txt.tmp.groundlab-abcdef"})
      EXPECT_EQ(read_text(dir.file(name)), name);
  }
}

// A full disk (here a file size limit, whose writes fail with the real
// reason the program must name) while a set is written: one line naming the
// file and the system's reason, every old file kept, nothing left behind.
TEST(OutputSet, AWriteFailureNamesTheFileAndTheSystemsReasonAndKeepsTheOldSet) {
  scratch_dir dir;
  result_set registered{"test", dir.file("test.journal"), {dir.file("small.txt"), dir.file("big.txt")}};
  write_text(dir.file("small.txt"), "old small");
  write_text(dir.file("big.txt"), "old big");
  output_set set(registered);
  testing::internal::CaptureStdout();
  {
    file_size_limit limit(4096);
    std::fputs("new small", set.add(dir.file("small.txt")));
    FILE* big = set.add(dir.file("big.txt"));
    for (int i = 0; i < 1000; ++i) std::fprintf(big, "%e\n", i * 0.5);  // buffered: fails when written out
    EXPECT_FALSE(set.commit());
  }
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(said, "ERROR: cannot write \"" + dir.file("big.txt") + "\": " + std::strerror(EFBIG) +
                      "; none of the results of this run was replaced\n");
  EXPECT_EQ(read_text(dir.file("small.txt")), "old small");
  EXPECT_EQ(read_text(dir.file("big.txt")), "old big");
  EXPECT_EQ(temporaries_in(dir.path()), 0);
  EXPECT_FALSE(fs::exists(registered.journal));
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
