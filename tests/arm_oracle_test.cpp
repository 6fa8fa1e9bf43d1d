// The arm's yardstick against what the built-in world is known to allow:
// pointing postures reach their goals, a contact that pays is reachable and
// held, and no episode earns more per step than its best posture.
#include "numerics/random_source.h"
#include "rl/arm_oracle.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

std::vector<arm_oracle_case> oracle_with(const char* overrides) {
  random_source random;
  cacla_settings s;
  std::string error;
  EXPECT_TRUE(cacla_settings_apply(nlohmann::json::parse(overrides), s, error)) << error;
  random.seed(3);
  return arm_oracle_run(random, s, 1);
}

TEST(arm_oracle, TheYardstickMatchesWhatTheWorldAllows) {
  const char* const written = "{}";
  const char* const contact_pays =
      R"({"touch_reward": "contact-reaches", "contact_cost": 0, "min_step": 0.08, "touch_contact": "holds"})";
  for (const char* settings : {written, contact_pays}) {
    const std::vector<arm_oracle_case> cases = oracle_with(settings);
    ASSERT_EQ(cases.size(), 9u);
    for (const arm_oracle_case& c : cases) {
      const std::string what = std::string(settings) + " action " + std::to_string(c.action) + " location " +
                               std::to_string(c.location);
      EXPECT_TRUE(c.posture_found) << what;
      // Every step of an episode starts from home: none can beat the best posture.
      EXPECT_LE(c.greedy_reward, c.posture_reward + 0.01) << what;
      EXPECT_LE(c.exploring_reward, c.posture_reward + 0.01) << what;
      if (c.action == 0) {
        // Each pointing goal lies within the arm's limits, clear of the objects.
        EXPECT_GT(c.posture_reward, -0.01) << what;
        EXPECT_GT(c.greedy_reward, -0.03) << what;
      }
      if (c.action == 1 && settings == written) {
        // Contact costs more than hovering beside the object, 11-12 cm away.
        EXPECT_LT(c.posture_reward, -0.2) << what;
        EXPECT_GT(c.posture_reward, -0.3) << what;
      }
      if (c.action == 1 && settings == contact_pays) {
        // Contact is the index fingertip's, which stands out across the
        // hand: a light touch is reachable straight from home in front of
        // the right-hand object only, and never worse than hovering.
        if (c.location == 2) {
          EXPECT_NEAR(c.posture_reward, 0.0, 1e-9) << what;
        }
        EXPECT_GT(c.posture_reward, -0.3) << what;
      }
      if (c.action == 2) {
        // The elbow's limit keeps the hand about 0.1 m short of the goal.
        EXPECT_LT(c.posture_reward, -0.15) << what;
        EXPECT_GT(c.posture_reward, -0.25) << what;
      }
    }
  }
}

// With the touch distance measured from the index fingertip the search is
// led to where that fingertip meets the target: from home, at the left and
// right locations.
TEST(arm_oracle, TheIndexFingertipsDistanceLeadsToItsTouch) {
  const std::vector<arm_oracle_case> cases = oracle_with(
      R"({"touch_reward": "contact-reaches", "contact_cost": 0, "min_step": 0.1, "touch_contact": "stops-at-contact",
          "touch_distance": "index-fingertip"})");
  ASSERT_EQ(cases.size(), 9u);
  for (const arm_oracle_case& c : cases) {
    if (c.action != 1) continue;
    EXPECT_TRUE(c.posture_found) << c.location;
    if (c.location != 1) {
      EXPECT_NEAR(c.posture_reward, 0.0, 1e-9) << c.location;
    }
  }
}

}  // namespace
