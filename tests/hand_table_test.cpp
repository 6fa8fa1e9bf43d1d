// The built-in world's right hand against the real simulator's: the table in
// tests/data/real_hand_table.txt was measured on the simulator with
//   groundlab-hand-table --world yarp
// (see the file's header). Every posture must agree within 5 mm.
#include "robot/hand_table.h"
#include "tests/test_support.h"
#include "world/arm_kinematics.h"
#include "world/builtin_backend.h"
#include "world/sim_world.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double tolerance = 0.005;  // metres

const std::string real_table = std::string(GROUNDLAB_SOURCE_DIR) + "/tests/data/real_hand_table.txt";

double apart(const point3& a, const vec3& b) { return distance(a, {b.x, b.y, b.z}); }

std::vector<hand_reading> measured() {
  std::vector<hand_reading> readings;
  std::string error;
  EXPECT_TRUE(hand_table_read(real_table, readings, error)) << error;
  return readings;
}

TEST(HandTable, TheRealTableCoversTheWorkspace) {
  const std::vector<hand_reading> real = measured();
  ASSERT_EQ(real.size(), hand_postures().size());
  for (std::size_t i = 0; i < real.size(); ++i) EXPECT_EQ(real[i].name, hand_postures()[i].name);
}

// The kinematic point at the simulator's own encoder readings; the palm
// centre, which the world reported before, is centimetres away.
TEST(HandTable, TheHandPointIsWhereTheSimulatorsHandIs) {
  double worst_palm = 0.0;
  for (const hand_reading& r : measured()) {
    EXPECT_LE(apart(r.hand, right_hand_point(r.torso, r.arm)), tolerance) << r.name;
    worst_palm = std::max(worst_palm, apart(r.hand, right_palm_centre(r.torso, r.arm)));
  }
  EXPECT_GT(worst_palm, 0.025);
}

// The whole way a key goes: the robot drives the built-in world's joints to
// the simulator's readings and asks "world get rhand".
TEST(HandTable, TheBuiltInWorldAnswersLikeTheSimulator) {
  const std::vector<hand_reading> real = measured();
  std::vector<hand_posture> postures;
  for (const hand_reading& r : real) {
    hand_posture p{r.name, {}, {}};
    std::copy(r.torso, r.torso + 3, p.torso);
    std::copy(r.arm, r.arm + 7, p.arm);
    postures.push_back(p);
  }
  sim_world world;
  builtin_backend backend(world);
  sim_robot robot(backend);
  const std::vector<hand_reading> builtin = hand_table_measure(robot, postures);
  ASSERT_EQ(builtin.size(), real.size());
  for (std::size_t i = 0; i < real.size(); ++i) {
    EXPECT_LE(distance(real[i].hand, builtin[i].hand), tolerance) << real[i].name;
    // Readings a hair past a joint limit (the simulator's controllers
    // overshoot) stop at the limit here.
    for (int j = 0; j < 7; ++j) EXPECT_NEAR(builtin[i].arm[j], real[i].arm[j], 0.01) << real[i].name << " joint " << j;
  }
}

TEST(HandTable, ATableThatIsNotOneIsRefusedWithItsLine) {
  scratch_dir dir;
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "t.txt: no postures"},
      {"# only a comment\n", "t.txt: no postures"},
      {"home 0 0 20 10 10 -12 106 0 0 0 -0.15 0.57\n", "t.txt:1: expected a name and 13 numbers"},
      {"# c\nhome 0 0 20 10 10 -12 106 0 0 0 -0.15 0.57 0.15 9\n", "t.txt:2: expected a name and 13 numbers"},
      {"home 0 0 20 10 ten -12 106 0 0 0 -0.15 0.57 0.15\n", "t.txt:1: expected a name and 13 numbers"},
  };
  for (const auto& c : cases) {
    write_text(dir.file("t.txt"), c.text);
    std::vector<hand_reading> readings;
    std::string error;
    EXPECT_FALSE(hand_table_read(dir.file("t.txt"), readings, error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  std::vector<hand_reading> readings;
  std::string error;
  EXPECT_FALSE(hand_table_read(dir.file("missing.txt"), readings, error));
  EXPECT_NE(error.find("missing.txt: cannot be read"), std::string::npos) << error;
}

}  // namespace
