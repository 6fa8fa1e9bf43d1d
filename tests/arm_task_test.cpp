// The arm's task driven without the learner, as a second agent drives it.
#include "task/arm_task.h"
#include "tests/cacla_fixture.h"
#include "world/builtin_backend.h"
#include "world/sim_world.h"
#include "stage/stage.h"
#include "task/index_fingertip.h"

#include <algorithm>
#include <cmath>

namespace {

using arm_task_fake = cacla_test_base;

// An agent that asks for no change: what ends its episodes is the task alone.
arm_step_result still_step(arm_task& task) {
  vector_owner none = make_vector(4);
  return task.step({none.get()});
}

TEST_F(arm_task_fake, AnEpisodeEndsByItsBudgetOrByLightContactAsTheRulesSay) {
  world.place("rhand", {offset(cyl, 0, 0.05, 0)});  // nearest the left target
  struct {
    touch_contact_rule contact;
    arm_action action;
    int skin;
    arm_episode_kind kind;
    int steps;
    bool terminated;
  } cases[] = {
      {touch_contact_rule::moves_on, arm_action::touch, 1, arm_episode_kind::training, 5, false},
      {touch_contact_rule::ends_episode, arm_action::touch, 1, arm_episode_kind::training, 1, true},
      {touch_contact_rule::stops_at_contact, arm_action::touch, 1, arm_episode_kind::training, 1, true},
      {touch_contact_rule::ends_episode, arm_action::touch, 0, arm_episode_kind::training, 5, false},
      // Contact ends only touch episodes, and never a replay.
      {touch_contact_rule::ends_episode, arm_action::point, 1, arm_episode_kind::training, 5, false},
      {touch_contact_rule::ends_episode, arm_action::touch, 1, arm_episode_kind::replay, 100, false},
  };
  for (const auto& c : cases) {
    arm_task_rules rules;
    rules.touch_contact = c.contact;
    rules.episode_steps = 5;
    arm_task task(*robot, rules);
    touching(c.skin);
    task.begin({c.action, arm_location::left}, c.kind);
    double sum = 0.0;
    arm_step_result r;
    do {
      task.observe();
      r = still_step(task);
      sum += r.reward;
    } while (!r.halted && !r.terminated && !r.truncated);
    const arm_episode_record& done = task.record();
    EXPECT_EQ(done.steps, c.steps) << index_of(c.action) << " " << c.skin;
    EXPECT_EQ(done.terminated, c.terminated);
    EXPECT_EQ(done.truncated, !c.terminated);
    EXPECT_EQ(done.reward_sum, sum);
    EXPECT_EQ(done.last_reward, r.reward);
    EXPECT_EQ(done.touched, c.action == arm_action::touch && c.skin == 1);
  }
}

TEST_F(arm_task_fake, AStepIsMadeFromTheJointsLastReadAndKeepsToTheirRange) {
  arm_at({80, 30, 0, 60});  // joint 0 near its top, 90 degrees
  arm_task task(*robot, arm_task_rules{});
  task.begin({arm_action::push, arm_location::middle}, arm_episode_kind::replay);
  // An agent that read the joints: the step starts from that reading.
  int reads = arm().encoder_reads;
  vector_owner seen = task.joints();
  vector_owner change = vector_of({0.5, 0.1, 0.0, 0.0});
  const arm_step_result r = task.step({change.get()});
  const int read_and_stepped = arm().encoder_reads - reads;
  EXPECT_NEAR(gsl_vector_get(r.step.get(), 0), 1.0 - gsl_vector_get(seen.get(), 0), 1e-12);
  EXPECT_NEAR(gsl_vector_get(r.step.get(), 1), 0.1, 1e-12);
  // An agent that read nothing since the last move: the step reads them
  // itself, once, so both ask the arm equally often.
  reads = arm().encoder_reads;
  still_step(task);
  EXPECT_EQ(arm().encoder_reads - reads, read_and_stepped);
}

TEST_F(arm_task_fake, AHaltedTaskMakesNoStepAndRecordsNothing) {
  arm_task task(*robot, arm_task_rules{});
  task.begin({arm_action::push, arm_location::right}, arm_episode_kind::training);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  task.halt("a test stops it");
  const std::size_t moves = arm().moves.size();
  const arm_step_result r = still_step(task);
  const std::string said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_TRUE(r.halted);
  EXPECT_EQ(arm().moves.size(), moves);
  EXPECT_EQ(task.record().steps, 0);
  EXPECT_EQ(count_of(said, "a test stops it"), 1);
}

// A turned wrist is commanded with every move of a touch episode; without
// one, and under point and push, the wrist's joints are left to the
// command's zeros as they always were.
TEST_F(arm_task_fake, ATurnedWristGoesWithEveryMoveOfATouch) {
  arm_at({20, 30, 0, 60});
  const double turned[3] = {-90, -15, 40}, home[3] = {0, 0, 0};
  struct {
    bool turn;
    arm_action action;
    const double* wrist;
  } cases[] = {{false, arm_action::touch, home},
               {true, arm_action::touch, turned},
               {true, arm_action::point, home},
               {true, arm_action::push, home}};
  for (const auto& c : cases) {
    arm_task_rules rules;
    if (c.turn) std::copy_n(turned, 3, rules.touch_wrist);
    arm_task task(*robot, rules);
    task.begin({c.action, arm_location::left}, arm_episode_kind::training);
    vector_owner change = vector_of({0.1, 0.0, 0.0, 0.0});
    task.step({change.get()});
    ASSERT_FALSE(arm().moves.empty());
    const std::vector<double>& sent = arm().moves.back();
    ASSERT_GE(sent.size(), 7u);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(sent[4 + j], c.wrist[j]) << c.turn << " " << index_of(c.action);
  }
}

// On the built-in world: the observation's skin read is the one thing that
// costs world time, as on the real simulator, and its size follows the rules.
TEST(arm_task_world, ReadingTheObservationAdvancesTheWorldOnePhysicsStep) {
  sim_world world;
  builtin_backend backend{world};
  sim_robot robot{backend};
  for (arm_observation_kind kind : {arm_observation_kind::joints, arm_observation_kind::joints_hand_to_target}) {
    arm_task_rules rules;
    rules.observation = kind;
    arm_task task(robot, rules);
    ASSERT_TRUE(task.reset({arm_action::touch, arm_location::middle}, arm_episode_kind::training));
    const auto before = world.steps();
    vector_owner joints = task.joints();
    task.hand_to_target();
    EXPECT_EQ(world.steps(), before);
    vector_owner seen = task.observe();
    EXPECT_EQ(world.steps(), before + 1);
    ASSERT_EQ(static_cast<int>(seen->size), rules.observation_size());
    for (std::size_t j = 0; j < 4; ++j) EXPECT_EQ(gsl_vector_get(seen.get(), j), gsl_vector_get(joints.get(), j));
    EXPECT_EQ(gsl_vector_get(seen.get(), 4 + 1), 1.0);  // middle
    EXPECT_EQ(gsl_vector_get(seen.get(), 7 + 1), 1.0);  // touch
    EXPECT_EQ(gsl_vector_get(seen.get(), seen->size - 1), -1.0);
  }
}

// On the built-in world: a fresh episode turns the wrist from home to where
// the rules hold it, and the index fingertip the touch reward reads is the
// one the world's hand has there.
TEST(arm_task_world, AFreshEpisodeTurnsTheWristWhereTheRulesHoldIt) {
  sim_world world;
  builtin_backend backend{world};
  sim_robot robot{backend};
  const double* arm = world.joints(body_part::right_arm).positions();
  arm_task_rules rules;
  double home[4];
  {
    arm_task at_home(robot, rules);
    ASSERT_TRUE(at_home.reset({arm_action::touch, arm_location::left}, arm_episode_kind::training));
    std::copy_n(arm, 4, home);
    for (int j = 0; j < 3; ++j) ASSERT_EQ(arm[4 + j], 0.0);
  }
  rules.touch_wrist[0] = -90, rules.touch_wrist[1] = -15, rules.touch_wrist[2] = 40;
  rules.touch_distance = touch_distance_rule::index_fingertip;
  arm_task task(robot, rules);
  ASSERT_TRUE(task.reset({arm_action::touch, arm_location::left}, arm_episode_kind::training));
  for (int j = 0; j < 4; ++j) EXPECT_NEAR(arm[j], home[j], 0.5) << j;
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(arm[4 + j], rules.touch_wrist[j], 0.5) << j;
  EXPECT_FALSE(robot.scene().others_moved(task.location_vector()));
  const std::optional<point3> tip = index_fingertip_get(robot);
  ASSERT_TRUE(tip);
  const vec3 held = world.physics().arm().fingertip[0].pose.t;
  EXPECT_NEAR(tip->x, held.x, 1e-3);
  EXPECT_NEAR(tip->y, held.y, 1e-3);
  EXPECT_NEAR(tip->z, held.z, 1e-3);
  vector_owner change = vector_of({0.1, 0.0, 0.0, 0.0});
  ASSERT_FALSE(task.step({change.get()}).halted);
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(arm[4 + j], rules.touch_wrist[j], 0.5) << j;
}

}  // namespace
