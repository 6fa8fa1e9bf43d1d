// Words typed after keys "o" and "c", and the refusals of the scene keys,
// through the program itself, headless.
#include "tests/test_support.h"
#include "world/table_picture.h"
#include "tests/support/count_of.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

// The answer of "c": three lines of one value, one of them 1, then an empty line.
const std::regex answer("(\\+[01]\\.0000 \\n){3}\\n");

int answers_in(const std::string& text) {
  int n = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), answer), end; it != end; ++it) {
    ++n;
    EXPECT_EQ(count_of(it->str(), "+1.0000"), 1) << it->str();
  }
  return n;
}

class SceneTypedInput : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("DISPLAY");
    ASSERT_TRUE(write_png(table_picture(), dir.file("table.png")));
  }
  run_result run(const std::string& input) {
    return run_groundlab("--seed 5 --no-windows --workdir '" + dir.path().string() + "'", input);
  }
  scratch_dir dir;
};

// Refused codes keep the code before them; an over-long word is consumed
// whole, so none of its letters is taken as a key ("g" would collect, "q" quit).
TEST_F(SceneTypedInput, BadSceneCodesAreRefusedAndTheCodeStays) {
  const run_result r = run(
      "o csbrgbggggggqqqq\n"
      "o xyz\n"
      "o bcsbgr\n"
      "o csbrgr\n"
      "o sbcgbr\n"
      "o ccbrgb\n"
      "o\n");
  EXPECT_EQ(r.status, 0);
  const std::regex refusal("ERROR: scene code \"([^\"]*)\" refused \\((\\d+) characters\\): a scene code is 6 to 11 "
                           "characters[^\\n]*; the scene code stays \"(\\w+)\"\\n");
  std::vector<std::vector<std::string>> refused;
  for (std::sregex_iterator it(r.output.begin(), r.output.end(), refusal), end; it != end; ++it)
    refused.push_back({(*it)[1], (*it)[2], (*it)[3]});
  EXPECT_EQ(refused, (std::vector<std::vector<std::string>>{{"csbrgbggggg...", "16", "csbrgb"},
                                                            {"xyz", "3", "csbrgb"},
                                                            {"csbrgr", "6", "bcsbgr"},
                                                            {"ccbrgb", "6", "sbcgbr"}}))
      << r.output;
  EXPECT_NE(r.output.find("ERROR: no scene code typed; the scene code stays \"sbcgbr\"\n"), std::string::npos)
      << r.output;
  EXPECT_EQ(count_of(r.output, "\n"), 5) << r.output;
  EXPECT_FALSE(fs::exists(dir.file("input.txt")));
}

// A typed word owns the rest of its line: whether the word is taken or
// refused, the letters after it ("r" replaces the classifier, "g" the data
// set) are dropped with one notice, and keys on the next line still run.
TEST_F(SceneTypedInput, WordsAfterATypedWordOnItsLineAreNeverRunAsKeys) {
  struct {
    const char* input;
    const char* notice;
  } cases[] = {
      {"o bsc rgb\n", "NOTICE: \"rgb\" after the scene code is ignored (not run as keys)\n"},
      {"o csb rgb \n", "NOTICE: \"rgb\" after the scene code is ignored (not run as keys)\n"},
      {"c box rg\tq\n", "NOTICE: \"rg\\x09q\" after the query word is ignored (not run as keys)\n"},
  };
  for (const auto& c : cases) {
    write_text(dir.file("save/W_0.txt"), "marker");
    write_text(dir.file("input.txt"), "old");
    const run_result r = run(std::string(c.input) + "r\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count_of(r.output, c.notice), 1) << r.output;
    EXPECT_EQ(count_of(r.output, "NOTICE"), 1) << r.output;
    EXPECT_EQ(read_text(dir.file("input.txt")), "old") << c.input;
    // The "r" of the next line ran, once.
    EXPECT_NE(read_text(dir.file("save/W_0.txt")), "marker") << c.input;
  }
  // Without extra words nothing changes: the code is taken, the query asked.
  fs::remove_all(dir.file("save"));
  const run_result plain = run("o csbrgb\nc cyl\n");
  EXPECT_EQ(count_of(plain.output, "NOTICE"), 0) << plain.output;
  EXPECT_EQ(count_of(plain.output, "no answer without the scene classifier"), 1) << plain.output;
}

// What a refusal quotes is escaped: no raw escape sequence or invalid byte
// reaches the terminal.
TEST_F(SceneTypedInput, RefusalsQuoteControlCharactersAndBadBytesEscaped) {
  const run_result r = run("o \x1b[2J\n"
                           "c \xff\xfe" "box\n"
                           "o abc \x07\x9b\n");
  EXPECT_EQ(count_of(r.output, "ERROR: scene code \"\\x1b[2J\" refused"), 1) << r.output;
  EXPECT_EQ(count_of(r.output, "WARNING: \"\\xff\\xfebox\" is not a query word"), 1) << r.output;
  EXPECT_EQ(count_of(r.output, "NOTICE: \"\\x07\\x9b\" after the scene code"), 1) << r.output;
  for (char c : r.output) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte < 0x7f)) << static_cast<int>(byte);
  }
}

TEST_F(SceneTypedInput, QueryWordsOutsideTheSixAreSaidAndAskedWithoutAQuery) {
  const run_result r = run("r\nc red\nc cylinderxxxxxxxxxxxxxq\nc cyl\nc b\nq\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(count_of(r.output, "WARNING: \"red\" is not a query word"), 1) << r.output;
  EXPECT_EQ(count_of(r.output, "WARNING: \"cylinderxxx...\" is not a query word"), 1) << r.output;
  EXPECT_EQ(count_of(r.output, "WARNING"), 2) << r.output;
  EXPECT_EQ(answers_in(r.output), 4) << r.output;
}

TEST_F(SceneTypedInput, NoClassifierGivesNoAnswer) {
  const run_result r = run("c cyl\nq\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(answers_in(r.output), 0) << r.output;
  EXPECT_NE(r.output.find("no answer without the scene classifier in \"save/\""), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(dir.file("save")));
}

// Without the table picture nothing can be seen: "g" writes nothing and
// leaves the old data set, "c" gives no answer.
TEST_F(SceneTypedInput, NoTablePictureWritesNothingAndAnswersNothing) {
  fs::remove(dir.file("table.png"));
  for (const char* name : {"input.txt", "desired.txt", "command_desc.txt"})
    write_text(dir.file(name), std::string("old ") + name);
  const run_result r = run("r\ng\nc cyl\nq\n");
  EXPECT_EQ(r.status, 0);
  for (const char* name : {"input.txt", "desired.txt", "command_desc.txt"})
    EXPECT_EQ(read_text(dir.file(name)), std::string("old ") + name);
  EXPECT_EQ(answers_in(r.output), 0) << r.output;
  EXPECT_EQ(count_of(r.output, "\"table.png\""), 2) << r.output;
  EXPECT_EQ(count_of(r.output, "\n"), 2) << r.output;
}

}  // namespace
