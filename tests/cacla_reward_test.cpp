/*
 * Checks the pointing and pushing rewards on the fake simulator, together with the joint scaling
 * and the recorded target starts they rest on. A case first sets the joint readings, the skin or
 * the hand's place, then asks for the reward of that state; no learning step is run. Action 0
 * points, 1 touches and 2 pushes. Rewards asked through the learner are 0 at the goal and go no
 * lower than -1.
 */
#include "robot/joint_normalisation.h"
#include "tests/cacla_fixture.h"

namespace {

using cacla_reward = cacla_test_base;

TEST_F(cacla_reward, JointNormalisationMapsTheRangesOntoMinusOneToOne) {
  // Limits in degrees. The widths of the first four ranges, 185, 161, 137 and 112, come back as
  // the denominators of the pointing rewards below.
  const double low[7] = {-95, 0, -37, -6, -90, -90, -20};
  const double high[7] = {90, 161, 100, 106, 90, 10, 40};
  vector_owner lo = make_vector(8), hi = make_vector(8);
  for (int i = 0; i < 7; ++i) {
    gsl_vector_set(lo.get(), i, low[i]);
    gsl_vector_set(hi.get(), i, high[i]);
  }
  gsl_vector_set(lo.get(), 7, 123.0);  // beyond the seven arm joints: left alone
  gsl_vector_set(hi.get(), 7, 123.0);
  joints_normalise(lo.get());
  joints_normalise(hi.get());
  for (int i = 0; i < 7; ++i) {
    EXPECT_NEAR(gsl_vector_get(lo.get(), i), -1.0, 1e-12) << i;
    EXPECT_NEAR(gsl_vector_get(hi.get(), i), 1.0, 1e-12) << i;
  }
  EXPECT_EQ(gsl_vector_get(lo.get(), 7), 123.0);

  // Not clamped, and the inverse brings the degrees back.
  vector_owner v = vector_of({200, -50, 10, 106});
  // 200 degrees lies beyond joint 0's top of 90 and maps to 2 * 295 / 185 - 1, about 2.19.
  // Clamping here would lose the reading and break the way back.
  joints_normalise(v.get());
  EXPECT_GT(gsl_vector_get(v.get(), 0), 1.0);
  joints_denormalise(v.get());
  const std::vector<double> back = values_of(v.get());
  const double expected[4] = {200, -50, 10, 106};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(back[i], expected[i], 1e-12);
}

// The distance adds up absolute differences over four joints. A normalised range is 2 wide, so
// half the distance is degrees over width: the fifth case gives 10/185 + 16.1/161 + 5.6/112, about
// 0.204. The last one adds up to about 3.22 and is cut to -1.
TEST_F(cacla_reward, PointingIsHalfTheNormalisedJointDistanceAndAnyContactGivesMinusOne) {
  struct {
    std::initializer_list<double> arm;
    const gsl_vector* location;
    int touch;
    double expected;
  } cases[] = {
      {{10, 0, 10, 106}, left.get(), 0, 0.0},
      {{10, 0, -15, 106}, middle.get(), 0, 0.0},
      {{10, 0, -34, 106}, right.get(), 0, 0.0},
      {{10, 0, 10, 106}, middle.get(), 0, -0.5 * 25 * 2 / 137.0},
      {{20, 16.1, -34, 100.4}, right.get(), 0, -0.5 * (20 / 185.0 + 0.2 + 11.2 / 112)},
      {{10, 0, 10, 106}, left.get(), 1, -1.0},
      {{-95, 161, 100, -6}, left.get(), 0, -1.0},  // clamped
  };
  for (const auto& c : cases) {
    arm_at(c.arm);
    touching(c.touch);
    EXPECT_NEAR(learner->reward(c.location, 0), c.expected, 1e-12);
  }
}

TEST_F(cacla_reward, PointingWithSeveralLocationsSaysSoAndAimsAtTheLastOne) {
  arm_at({10, 0, -34, 106});
  vector_owner both = vector_of({1, 0, 1});
  vector_owner none = vector_of({0, 0, 0});
  testing::internal::CaptureStdout();
  // Called directly, the pointing reward has no floor at -1: the empty vector's value below is
  // about -1.25.
  const double r_both = learner->task.reward_point(both.get());
  const double r_none = learner->task.reward_point(none.get());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "ERROR: invalid target vector RewardFunction");
  EXPECT_NEAR(r_both, 0.0, 1e-12);
  // No location: the goal is all zeros in degrees.
  // No location: the goal is all zeros in degrees, 10, 0, 34 and 106 degrees away.
  EXPECT_NEAR(r_none, -(10 / 185.0 + 34 / 137.0 + 106 / 112.0), 1e-12);
}

// The touch reward, with the settings that shape it: cacla_variants_test.cpp.

TEST_F(cacla_reward, PushingAimsJustAboveWhereTheTargetStoodWhenTheSceneWasBuilt) {
  // The box has been pushed away since; the goal stays above its start.
  world.place("box 1", {offset(box, -0.2, 0, 0)});
  // The reward is minus twice the distance to a point 0.02 above the start: 0.1 away gives -0.2,
  // and 0.6 away would give -1.2 but stops at -1.
  struct {
    point3 hand;
    double expected;
  } cases[] = {
      {offset(box, 0, 0.02, 0), 0.0},
      {box, -0.04},
      {offset(box, 0.1, 0.02, 0), -0.2},
      {offset(box, 0, 0.02, 0.6), -1.0},
  };
  for (const auto& c : cases) {
    world.place("rhand", {c.hand});
    EXPECT_NEAR(learner->reward(right.get(), 2), c.expected, 1e-12);
  }
}

TEST_F(cacla_reward, NotANumberAndIllegalActionsGiveMinusOne) {
  // NaN compares false with every number, so a bare lower limit need not catch it; touch and push
  // must still give exactly -1.
  world.place("rhand", {{std::nan(""), 0.7, 0.2}});
  EXPECT_EQ(learner->reward(left.get(), 1), -1.0);
  EXPECT_EQ(learner->reward(left.get(), 2), -1.0);
  // Forget the queries of the two rewards above, so that the last check shows illegal actions are
  // refused before the simulator is asked.
  world.queries.clear();
  testing::internal::CaptureStdout();
  EXPECT_EQ(learner->reward(left.get(), 3), -1.0);
  EXPECT_EQ(learner->reward(left.get(), -1), -1.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: Illegal actionERROR: Illegal action");
  EXPECT_TRUE(world.queries.empty());
}

TEST_F(cacla_reward, TheTargetStartIsTheRecordedOneAndNeverUnset) {
  // The fixture built the scene with the ball at its first place, so this move must not show in
  // the recorded start.
  world.place("model 2", {offset(ball, 0.3, 0, 0)});
  const point3 s = robot->scene().target_start_get(middle.get());
  EXPECT_EQ(s.x, ball.x);
  EXPECT_EQ(s.z, ball.z);
  EXPECT_TRUE(world.queries.empty());  // the simulator is not asked

  // Without a scene, the place on the table where the object would stand.
  robot->scene().world_clear();
  for (const gsl_vector* location : {left.get(), middle.get(), right.get()}) {
    const point3 p = robot->scene().target_start_get(location);
    EXPECT_EQ(distance(p, robot->scene().target_get(location)), 0.0);
    EXPECT_EQ(p.y, robot->scene().location_point(0).y);
  }
}

}  // namespace
