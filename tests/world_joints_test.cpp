// The position controller: targets clamped to the limits, the step law, the
// saturation and the done test.
#include "world/joint_motion.h"
#include "world/sim_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

double step_of(joint_motion& m, int joint) {
  double next[max_joints];
  double before = m.positions()[joint];
  m.propose(0.01, next);
  m.commit(next);
  return m.positions()[joint] - before;
}

TEST(JointMotion, FollowsTheStepLawAndSaturates) {
  joint_motion head(describe(body_part::head));
  double target[max_joints] = {20};  // neck pitch 0 -> 20 at 20 deg/s
  head.position_move(target);
  const double g = 20 * M_PI / 180, e0 = 20 * M_PI / 180;
  const double first = 6 * g * e0 * 0.01 * 180 / M_PI;
  EXPECT_NEAR(step_of(head, 0), first, 1e-12);
  const double e1 = e0 - first * M_PI / 180;
  const double second = g * (6 * e1 + 0.3 * (e1 - e0)) * 0.01 * 180 / M_PI;
  EXPECT_NEAR(step_of(head, 0), second, 1e-12);
  EXPECT_EQ(head.positions()[1], 0.0);  // the other joints stay

  // A large error moves at the 100 deg/s ceiling: one degree a step.
  joint_motion arm(describe(body_part::right_arm));
  double far[max_joints] = {-90};
  arm.position_move(far);
  EXPECT_NEAR(step_of(arm, 0), -1.0, 1e-12);
}

TEST(JointMotion, ClampsTargetsToTheLimits) {
  struct { body_part part; int joint; double asked, got; } cases[] = {
      {body_part::head, 0, -90, -40},      {body_part::head, 5, 120, 90},     {body_part::torso, 2, 80, 70},
      {body_part::torso, 0, -60, -50},     {body_part::right_arm, 3, 0, 15.5}, {body_part::right_arm, 1, 170, 160.8},
      {body_part::right_arm, 15, 300, 270}, {body_part::left_arm, 5, 10, 0},   {body_part::right_arm, 2, 30, 30},
  };
  for (const auto& c : cases) {
    joint_motion m(describe(c.part));
    double t[max_joints];
    for (int j = 0; j < m.count(); ++j) t[j] = m.positions()[j];
    t[c.joint] = c.asked;
    m.position_move(t);
    EXPECT_EQ(m.targets()[c.joint], c.got) << static_cast<int>(c.part) << " joint " << c.joint;
  }
}

TEST(JointMotion, ReachesTheTargetAndReportsDoneWithinOneDegree) {
  sim_world world;
  joint_motion& torso = world.joints(body_part::torso);
  double t[max_joints] = {0, 0, 20};
  torso.position_move(t);
  EXPECT_FALSE(torso.done());
  while (!torso.done() && world.now() < 10) world.step();
  EXPECT_NEAR(torso.positions()[2], 19.0, 0.05);  // done as soon as within one degree
  EXPECT_GT(world.now(), 1.0);
  EXPECT_LT(world.now(), 2.5);
  const double took = world.now();
  world.advance(3.0);
  EXPECT_NEAR(torso.positions()[2], 20.0, 0.01);

  // Half the reference speed takes about twice as long.
  sim_world slow;
  for (int j = 0; j < 3; ++j) slow.joints(body_part::torso).set_ref_speed(j, 10);
  slow.joints(body_part::torso).position_move(t);
  while (!slow.joints(body_part::torso).done()) slow.step();
  EXPECT_NEAR(slow.now() / took, 2.0, 0.3);
}

// Done within a degree, yet still driven onto the target: small commanded
// steps happen in full, as the learner's steps of a degree or less need.
TEST(JointMotion, DoneMotionKeepsTrackingItsTarget) {
  sim_world world;
  joint_motion& arm = world.joints(body_part::right_arm);
  double t[max_joints];
  for (int j = 0; j < arm.count(); ++j) t[j] = arm.positions()[j];
  t[0] -= 0.5;
  t[3] += 0.5;
  arm.position_move(t);
  EXPECT_TRUE(arm.done());
  for (int i = 0; i < 5; ++i) world.step();
  EXPECT_NEAR(arm.positions()[0], t[0], 0.05);
  EXPECT_NEAR(arm.positions()[3], t[3], 0.05);

  // Ten steps of 0.9 degrees, each from the encoder and waited on for 0.05 s
  // as the arm's moves are: the whole nine degrees are made.
  const double start = arm.positions()[0];
  for (int k = 0; k < 10; ++k) {
    for (int j = 0; j < arm.count(); ++j) t[j] = arm.positions()[j];
    t[0] -= 0.9;
    arm.position_move(t);
    world.advance(0.05);
  }
  EXPECT_NEAR(start - arm.positions()[0], 9.0, 0.05);
}

// A resting part is skipped by the world's step: it must rest only when a
// step would change nothing, as long as it takes a moving part to settle.
TEST(JointMotion, RestsOnlyWhenAStepWouldChangeNothing) {
  joint_motion arm(describe(body_part::right_arm));
  EXPECT_TRUE(arm.resting());  // at its start, on its start targets
  double target[max_joints] = {-30, 20, 10, 40};
  arm.position_move(target);
  int rests = 0;
  for (int i = 0; i < 600; ++i) {
    joint_motion before = arm;
    double next[max_joints];
    arm.propose(0.01, next);
    arm.commit(next);
    if (before.resting()) {
      ++rests;
      // Nothing changed: not the positions, nor the next step's proposal.
      EXPECT_EQ(std::memcmp(before.positions(), arm.positions(), sizeof(double) * max_joints), 0) << i;
      double a[max_joints], b[max_joints];
      before.propose(0.01, a);
      arm.propose(0.01, b);
      EXPECT_EQ(std::memcmp(a, b, sizeof(double) * arm.count()), 0) << i;
    }
  }
  EXPECT_GT(rests, 0);  // it did come to rest
  arm.position_move(target);  // the same target again: still nothing to do
  EXPECT_TRUE(arm.resting());
  target[2] = 11;
  arm.position_move(target);
  EXPECT_FALSE(arm.resting());
}

TEST(WorldClock, AdvancesInWholeStepsAndKeepsTheRemainder) {
  sim_world world;
  world.advance(0.05);
  EXPECT_EQ(world.steps(), 5);
  world.advance(0.005);
  EXPECT_EQ(world.steps(), 5);
  world.advance(0.005);
  EXPECT_EQ(world.steps(), 6);
  world.advance(0.0);
  world.advance(-1.0);
  EXPECT_EQ(world.steps(), 6);
  EXPECT_DOUBLE_EQ(world.now(), 0.06);
}

}  // namespace
