// The programs' command lines as a user meets them: a bad one is refused in
// one printable line on standard error naming the option and the value,
// with status 2 and nothing done; --help prints the usage on standard
// output with status 0; an option is refused where it does not apply.
#include "tests/support/directory_contents.h"
#include "tests/support/program_words.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {
namespace fs = std::filesystem;

// Paths of the built programs, set by the build as macros. The tests below start these binaries as
// a user would, instead of calling their functions.
const std::string groundlab = GROUNDLAB_BINARY, prepare = GROUNDLAB_PREPARE_BINARY, replay = GROUNDLAB_REPLAY_BINARY,
                  hand_table = GROUNDLAB_HAND_TABLE_BINARY;

// Runs each bad command line in a directory of its own and compares the whole ending: status, both
// streams and the files left behind. In the expected lines a newline typed as part of a value
// appears as \x0a and an escape byte as \x1b, so the message stays on one line. A name of 100
// bytes is cut to its first 60, followed by the full length. Where several options are out of
// place, as in the sweep case with --learner, --workdir and --world, the first one is named. The
// expected line for --world yarp depends on whether the build has YARP.
TEST(ProgramCommandLines, ABadOneIsRefusedInOnePrintableLineAndNothingIsDone) {
  const struct {
    std::string program;
    std::vector<std::string> args;
    std::string line;  // on standard error, without the newline
  } cases[] = {
      // A flag given a value.
      {prepare, {"--help=xyz"}, "groundlab-prepare: --help takes no value, not \"xyz\""},
      {groundlab, {"--list=no"}, "groundlab: --list takes no value, not \"no\""},
      {replay, {"--camera=maybe", "--workdir", "W"}, "groundlab-replay: --camera takes no value, not \"maybe\""},
      // Values as typed, quoted printably.
      {groundlab, {"--world", "a\nb"}, "groundlab: --world must be \"builtin\" or \"yarp\", not \"a\\x0ab\""},
      {groundlab, {"--seed", "a\nb"}, "groundlab: --seed needs a whole number from 0 to 4294967295, not \"a\\x0ab\""},
      {groundlab, {"run", "a\nb"}, "groundlab: no experiment is called \"a\\x0ab\" (see groundlab --list)"},
      {groundlab, {"sweep", "x", "--engine", "a\nb"},
       "groundlab: sweep --engine must be \"local\" or \"slurm\", not \"a\\x0ab\""},
      {groundlab, {"sweep", "x", "--jobs", "\x1b[31mred"},
       "groundlab: sweep --jobs needs a whole number from 1 to 100000, not \"\\x1b[31mred\""},
      {groundlab, {"run", "--pipeline", "--scene", "a\nb"},
       "groundlab: --scene needs three shapes (b c s) and three colours (r g b), e.g. csbrgb, not \"a\\x0ab\""},
      {groundlab, {"--learner", "a\nb"},
       "groundlab: a\\x0ab: cannot be read; expected a JSON object of learner settings"},
      {groundlab, {"--workdir", "a\nb"},
       "groundlab: cannot enter working directory \"a\\x0ab\": No such file or directory"},
      {replay, {"--workdir", "a\nb"},
       "groundlab-replay: cannot enter working directory \"a\\x0ab\": No such file or directory"},
      {prepare, {"a\nb"}, "groundlab-prepare: unknown command \"a\\x0ab\" (see groundlab-prepare --help)"},
      {prepare, {"success-rate", "o", "t", "\x1b", "1"},
       "groundlab-prepare: success-rate ROWS needs a whole number from 1 to 1000000, not \"\\x1b\""},
      {groundlab, {"run", std::string(100, 'x')},
       std::string("groundlab: no experiment is called \"").append(60, 'x').append(
           "\"... (100 bytes in all) (see groundlab --list)")},
      // A bad option: named, without the usage after it.
      {replay, {"--film"}, "groundlab-replay: unknown option \"--film\" (see --help)"},
      {hand_table, {"--bogus"}, "groundlab-hand-table: unknown option \"--bogus\" (see --help)"},
      {hand_table, {"--world", "moon"}, "groundlab-hand-table: --world must be \"builtin\" or \"yarp\", not \"moon\""},
      {hand_table, {"a", "b"}, "groundlab-hand-table: takes one TABLE, not also \"b\" (see --help)"},
      {prepare, {}, "groundlab-prepare: needs a command (see groundlab-prepare --help)"},
      {prepare, {"bogus"}, "groundlab-prepare: unknown command \"bogus\" (see groundlab-prepare --help)"},
      {prepare, {"lang-hidden", "--frob", "1"},
       "groundlab-prepare: lang-hidden has no option \"--frob\" (see lang-hidden --help)"},
      {prepare, {"arm-oracle", "--episodes", "0"},
       "groundlab-prepare: arm-oracle --episodes needs a whole number from 1 to 1000, not \"0\""},
      {prepare, {"workspace", "a", "b"},
       "groundlab-prepare: workspace takes DIR, not also \"b\" (see workspace --help)"},
      {prepare, {"cacla-train"},
       "groundlab-prepare: \"cacla-train\" is key l's experiment; run it with groundlab run cacla-train"},
      {prepare, {"--", "workspace", "ws"},
       "groundlab-prepare: unknown command \"workspace\" (see groundlab-prepare --help)"},
      // Empty values.
      {groundlab, {"--world", ""}, "groundlab: --world needs a value, not \"\""},
      {groundlab, {"--workdir="}, "groundlab: --workdir needs a value, not \"\""},
      {groundlab, {"run", ""}, "groundlab: run NAME needs a value, not \"\""},
      {prepare, {"workspace", ""}, "groundlab-prepare: workspace DIR needs a value, not \"\""},
      {prepare, {""}, "groundlab-prepare: COMMAND needs a value, not \"\""},
      {hand_table, {""}, "groundlab-hand-table: TABLE needs a value, not \"\""},
      // Options where they do not apply.
      {groundlab, {"--learner", "X", "--workdir", "Y", "--world", "yarp", "sweep", "--summarize", "D"},
       "groundlab: sweep takes none of the program's options, not --learner (see sweep --help)"},
      {groundlab, {"--list", "run", "cacla-replay"}, "groundlab: --list runs nothing: it takes no run"},
      {groundlab, {"--list", "--seed", "3"}, "groundlab: --list takes no other option, not --seed"},
      {groundlab, {"run", "reset-classifier", "sweep", "x"},
       "groundlab: run and sweep do not go together (see --help)"},
      {groundlab, {"run", "--scene", "csbrgb", "reset-classifier"},
       "groundlab: run --scene needs --pipeline (see run --help)"},
      {groundlab, {"run", "--pipeline", "reset-classifier"},
       "groundlab: run --pipeline takes no experiment names, not \"reset-classifier\""},
      {groundlab, {"--world", "yarp", "run", "--pipeline"},
#ifdef GROUNDLAB_HAVE_YARP
       "groundlab: run --pipeline runs every step on the built-in world; it takes no --world yarp"
#else
       "groundlab: --world yarp is not in this build: it was built without YARP; use --world builtin"
#endif
      },
      {groundlab, {"sweep", "--summarize", "D", "--jobs", "2"},
       "groundlab: sweep --summarize takes no other option or file, not --jobs"},
  };
  for (const auto& c : cases) {
    // Adds the command line to any failure message; without it a failing row of the table could
    // not be told from the others.
    SCOPED_TRACE(c.program + " " + testing::PrintToString(c.args));
    scratch_dir dir;
    // A file already in place, so that overwriting or deleting shows up as well as creating.
    write_text(dir.file("table.png"), "kept");
    // Has to be taken after table.png is written and before the program runs, or the comparison at
    // the end would not isolate what the program did.
    const auto before = contents_of(dir.path());
    const program_ending e = program_words_run(c.program, c.args, dir.path().string());
    EXPECT_EQ(e.how, "exit 2");
    // Equality with the line plus one newline also rules out a second line, such as a usage text
    // after the error.
    EXPECT_EQ(e.err, c.line + "\n");
    EXPECT_EQ(e.out, "");
    EXPECT_EQ(contents_of(dir.path()), before);
  }
}

// Help is asked for in several positions: alone, after run or sweep, after a preparation command,
// and as the word help or -h. The case with --seed x shows that --help wins over a bad value
// standing before it.
TEST(ProgramCommandLines, HelpPrintsTheUsageOnStandardOutput) {
  const struct {
    std::string program;
    std::vector<std::string> args;
    std::string starts;
  } cases[] = {
      {groundlab, {"--help"}, "usage: groundlab [--seed N]"},
      {groundlab, {"--seed", "x", "--help"}, "usage: groundlab [--seed N]"},
      {groundlab, {"run", "--help"}, "usage: groundlab [OPTIONS] run NAME..."},
      {groundlab, {"sweep", "--help"}, "usage: groundlab sweep FILE"},
      {prepare, {"--help"}, "usage: groundlab-prepare COMMAND"},
      {prepare, {"help"}, "usage: groundlab-prepare COMMAND"},
      {prepare, {"workspace", "--help"}, "usage: groundlab-prepare workspace DIR"},
      {replay, {"-h"}, "usage: groundlab-replay"},
      {hand_table, {"--help"}, "usage: groundlab-hand-table"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " " + testing::PrintToString(c.args));
    scratch_dir dir;
    const program_ending e = program_words_run(c.program, c.args, dir.path().string());
    EXPECT_EQ(e.how, "exit 0");
    // Tests the beginning alone, since rfind from position 0 cannot match later; the rest of the
    // usage text may change freely.
    EXPECT_EQ(e.out.rfind(c.starts, 0), 0u) << e.out;
    EXPECT_EQ(e.err, "");
    // No file is put into the directory beforehand, so empty means that asking for help wrote
    // nothing.
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

// The program's options after run are the program's, as before it: the
// same seed gives the same weights wherever it stands.
TEST(ProgramCommandLines, TheProgramsOptionsStandBeforeOrAfterRun) {
  // Before run, between run and the experiment's name, and after the name in the form with an
  // equals sign.
  const std::vector<std::string> placements[] = {
      {"--seed", "3", "run", "reset-classifier"},
      {"run", "--seed", "3", "reset-classifier"},
      {"run", "reset-classifier", "--seed=3"},
  };
  // Weights from the first placement, against which the later ones are compared.
  std::string first;
  for (const auto& args : placements) {
    SCOPED_TRACE(testing::PrintToString(args));
    // A new directory per placement, so the weights read below come from this run and not from the
    // one before.
    scratch_dir dir;
    const program_ending e = program_words_run(groundlab, args, dir.path().string());
    // Ends the test at once on failure, because the files read next exist only after a successful
    // run.
    ASSERT_EQ(e.how, "exit 0") << e.err;
    const std::string weights = read_text(dir.file("save/W_0.txt"));
    // Equal weights alone could also mean that the seed was ignored in all three placements; the
    // recorded seed shows that it was taken.
    EXPECT_NE(read_text(dir.file("results.jsonl")).find("\"seed\":3"), std::string::npos);
    // The first round stores its weights and so compares them with themselves; the real
    // comparisons are in the second and third.
    if (first.empty()) first = weights;
    EXPECT_EQ(weights, first);
  }
  // Empty weights in all rounds would pass the comparisons above, so this makes sure there was
  // something to compare.
  EXPECT_FALSE(first.empty());
}

}  // namespace
