// The one refusal of a command line: what command_line_parse refuses, and
// how a refusal quotes and shows a value.
#include "numerics/command_line.h"

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

namespace {

// A program with a flag, an option, a subcommand that falls through to it
// and one that does not; what a command line gave.
struct parsed {
  std::string seed;
  bool list = false, help = false, pipeline = false;
  std::vector<std::string> names, files, task;
  std::string jobs;
};

// The refusal's line, or "" when the words were taken.
std::string refusal_of(const std::vector<std::string>& words, parsed& p) {
  CLI::App app;
  app.set_help_flag();
  app.add_flag("-h,--help", p.help);
  app.add_flag("--list", p.list);
  app.add_option("--seed", p.seed)->allow_extra_args(false)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.allow_extras();
  CLI::App* run = app.add_subcommand("run");
  run->add_flag("--pipeline", p.pipeline);
  run->add_option("NAME", p.names);
  run->allow_extras();
  run->fallthrough();
  CLI::App* sweep = app.add_subcommand("sweep");
  sweep->add_option("--jobs", p.jobs)->allow_extra_args(false);
  sweep->add_option("--task", p.task)->expected(2);
  sweep->add_option("FILE", p.files);
  sweep->allow_extras();
  try {
    command_line_parse(app, words);
  } catch (const usage_error& e) {
    return e.what();
  }
  return "";
}

TEST(CommandLine, RefusesWhatNoOptionTakesAndNamesItsOwner) {
  const struct {
    std::vector<std::string> words;
    std::string refusal;
  } cases[] = {
      {{"--list=no"}, "--list takes no value, not \"no\""},
      {{"--help=xyz"}, "--help takes no value, not \"xyz\""},
      {{"--list="}, "--list takes no value, not \"\""},
      {{"-hx"}, "-h takes no value, not \"x\""},
      {{"--seed"}, "--seed needs a value"},
      {{"sweep", "--task", "1"}, "sweep --task needs 2 values"},
      {{"sweep", "--task=1"}, "sweep --task needs 2 values"},
      {{"--seed="}, "--seed needs a value, not \"\""},
      {{"--seed", ""}, "--seed needs a value, not \"\""},
      {{"--seed", "", "--seed", "3"}, "--seed needs a value, not \"\""},
      {{"run", ""}, "run NAME needs a value, not \"\""},
      {{"--bogus"}, "unknown option \"--bogus\" (see --help)"},
      {{"--bogus=1"}, "unknown option \"--bogus\" (see --help)"},
      {{"x"}, "unexpected argument \"x\" (see --help)"},
      {{"sweep", "--seed", "3"}, "sweep has no option \"--seed\" (see sweep --help)"},
      {{"sweep", "--pipeline"}, "sweep has no option \"--pipeline\" (see sweep --help)"},
      // run falls through to the program: its options stand after run too.
      {{"run", "--seed", "3", "a"}, ""},
      {{"run", "a", "--list"}, ""},
      // A value is taken as it is, whatever it looks like.
      {{"--seed", "--list"}, ""},
      {{"--seed", "-1"}, ""},
      {{"run", "--", "--list"}, ""},
  };
  for (const auto& c : cases) {
    parsed p;
    EXPECT_EQ(refusal_of(c.words, p), c.refusal) << testing::PrintToString(c.words);
  }
  parsed after;
  ASSERT_EQ(refusal_of({"run", "a", "--seed", "3", "b"}, after), "");
  EXPECT_EQ(after.seed, "3");
  EXPECT_EQ(after.names, (std::vector<std::string>{"a", "b"}));
  parsed taken;
  ASSERT_EQ(refusal_of({"--seed", "--list"}, taken), "");
  EXPECT_EQ(taken.seed, "--list");
  EXPECT_FALSE(taken.list);
}

TEST(CommandLine, AQuotedValueIsCutWholeAndTheShownLineIsPrintable) {
  EXPECT_EQ(quote("csbrgb"), "\"csbrgb\"");
  EXPECT_EQ(quote(""), "\"\"");
  EXPECT_EQ(quote(std::string(60, 'x')), "\"" + std::string(60, 'x') + "\"");
  EXPECT_EQ(quote(std::string(61, 'x')), "\"" + std::string(60, 'x') + "\"... (61 bytes in all)");
  // "é" across the cut stays whole, out of the quote.
  EXPECT_EQ(quote(std::string(59, 'x') + "\xc3\xa9" + "yy"), "\"" + std::string(59, 'x') + "\"... (63 bytes in all)");
  EXPECT_EQ(usage_refusal("groundlab", usage_error("--world must be x, not " + quote("a\nb\x1b[31m\\"))),
            "groundlab: --world must be x, not \"a\\x0ab\\x1b[31m\\\\\"\n");
}

}  // namespace
