#include "numerics/cli_words.h"

#include <gtest/gtest.h>

namespace {

// Only a word "--name=" with nothing after its one "=" becomes the option and
// an empty value; the words come back last first.
TEST(CliWords, AnEmptyValueBecomesItsOwnWordAndTheOrderIsReversed) {
  struct {
    std::vector<std::string> given, expected;
  } cases[] = {
      {{}, {}},
      {{"run", "--seed", "5"}, {"5", "--seed", "run"}},
      {{"--learner="}, {"", "--learner"}},
      {{"--seed=5", "--learner="}, {"", "--learner", "--seed=5"}},
      {{"--="}, {"--="}},            // no name
      {{"-x="}, {"-x="}},            // not a long option
      {{"--a=b="}, {"--a=b="}},      // a value that ends in "="
      {{"--name"}, {"--name"}},
  };
  for (const auto& c : cases) EXPECT_EQ(cli_words(c.given), c.expected) << testing::PrintToString(c.given);
}

}  // namespace
