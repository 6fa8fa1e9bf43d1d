// The built-in world's skin against the real simulator's: the table in
// tests/data/real_skin_table.txt was measured on the simulator with
//   groundlab-hand-table --skin --world yarp
// (see the file's header). Every touch must give the same message: the same
// first value (the index fingertip, which the learner reads) and the same
// sum in each of the 16 blocks.
#include "robot/skin_table.h"
#include "tests/test_support.h"
#include "world/builtin_backend.h"
#include "world/hand_skin.h"
#include "world/sim_world.h"

#include <gtest/gtest.h>

namespace {

const std::string real_table = std::string(GROUNDLAB_SOURCE_DIR) + "/tests/data/real_skin_table.txt";

TEST(SkinTable, TheBuiltInSkinFeelsWhatTheSimulatorsSkinFeels) {
  std::vector<skin_reading> real;
  std::string error;
  ASSERT_TRUE(skin_table_read(real_table, real, error)) << error;
  ASSERT_EQ(real.size(), skin_touches().size());
  sim_world world;
  builtin_backend backend(world);
  sim_robot robot(backend);
  const std::vector<skin_reading> builtin = skin_table_measure(robot, skin_touches());
  ASSERT_EQ(builtin.size(), real.size());
  // Every kind of row is there: the index fingertip alone, the other
  // fingertips, the palm, and no contact at all.
  int index_alone = 0, palm_only = 0, nothing = 0;
  for (std::size_t i = 0; i < real.size(); ++i) {
    const skin_reading &r = real[i], &b = builtin[i];
    ASSERT_EQ(r.name, skin_touches()[i].name);
    EXPECT_EQ(b.first, r.first) << r.name;
    for (int k = 0; k < skin_blocks; ++k) EXPECT_EQ(b.blocks[k], r.blocks[k]) << r.name << " block " << k;
    double sum = 0.0;
    for (double v : r.blocks) sum += v;
    index_alone += r.first != 0 && sum == r.blocks[0];
    palm_only += r.first == 0 && sum != 0 && sum == r.blocks[8] + r.blocks[9] + r.blocks[10] + r.blocks[11];
    nothing += sum == 0;
  }
  EXPECT_GE(index_alone, 3);
  EXPECT_GE(palm_only, 3);
  EXPECT_GE(nothing, 2);
}

// The message's layout, part by part and together.
TEST(SkinTable, EachPartFillsItsOwnBlocks) {
  const struct {
    unsigned contacts;
    std::vector<int> blocks;
  } cases[] = {
      {0, {}},
      {skin_index_tip, {0}},
      {skin_middle_tip, {1}},
      {skin_ring_little_tips, {2, 3}},
      {skin_thumb_tip, {4}},
      {skin_palm, {8, 9, 10, 11}},
      {skin_index_tip | skin_palm, {0, 8, 9, 10, 11}},
  };
  for (const auto& c : cases) {
    bottle message;
    hand_skin_message(c.contacts, message);
    ASSERT_EQ(message.size(), static_cast<std::size_t>(hand_skin_values));
    for (int i = 0; i < hand_skin_values; ++i) {
      const bool pressed = std::find(c.blocks.begin(), c.blocks.end(), i / hand_skin_block) != c.blocks.end();
      EXPECT_EQ(message.get(i).as_double(), pressed ? hand_skin_pressed : 0.0) << c.contacts << " value " << i;
    }
  }
}

TEST(SkinTable, ATableThatIsNotOneIsRefusedWithItsLine) {
  scratch_dir dir;
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "t.txt: no touches"},
      {"# only a comment\n", "t.txt: no touches"},
      {"index-tip 255 3060 0 0\n", "t.txt:1: expected a name, the first value and 16 block sums"},
      {"# c\nindex-tip 255 3060 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 7\n", "t.txt:2: expected a name"},
  };
  for (const auto& c : cases) {
    write_text(dir.file("t.txt"), c.text);
    std::vector<skin_reading> readings;
    std::string error;
    EXPECT_FALSE(skin_table_read(dir.file("t.txt"), readings, error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
