#include "numerics/random_source.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <vector>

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
  for (const auto& c : cases) {
    run_result r = run_groundlab("--seed 1", c.input);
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

}  // namespace
