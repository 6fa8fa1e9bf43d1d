// The folders' dependencies that the design rests on, read from the sources.
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace {

// The files of `folder` that include a header of `other`.
std::vector<std::string> includers(const std::string& folder, const std::string& other) {
  std::vector<std::string> found;
  const std::regex include("#include \"" + other + "/");
  for (const auto& e : std::filesystem::directory_iterator(std::string(GROUNDLAB_SOURCE_DIR) + "/" + folder))
    if (std::regex_search(read_text(e.path().string()), include)) found.push_back(e.path().filename().string());
  return found;
}

TEST(SourceLayout, RobotWorldAndTheSharedFoldersIncludeNoHigherFolder) {
  const struct {
    const char* folder;
    const char* other;
  } forbidden[] = {{"robot", "world"}, {"world", "robot"}, {"robot", "driver"}, {"world", "driver"},
                   {"link", "robot"},  {"link", "world"},  {"stage", "robot"},  {"stage", "world"}};
  for (const auto& f : forbidden)
    EXPECT_TRUE(includers(f.folder, f.other).empty())
        << f.folder << "/ includes " << f.other << "/ in " << ::testing::PrintToString(includers(f.folder, f.other));
}

}  // namespace
