/*
 * Checks the parts of one learning step and then the whole step on a fake robot. The small vector,
 * noise and clipping helpers are tested first; the later tests place the arm, build the state
 * vector they expect, run a training or test step and compare the last arm command with a value
 * worked out by hand. Random behaviour is made repeatable by seeding, replaying the expected
 * draws, and seeding again before the step. Network outputs needed for a comparison are taken
 * before the step, since training changes the weights.
 */
#include "robot/joint_normalisation.h"
#include "numerics/random_source.h"
#include "numerics/vector_helpers.h"
#include "tests/cacla_fixture.h"

#include <filesystem>
#include <sstream>

namespace {

TEST(cacla_vectors, JoinAppendAndReadOneHotCodes) {
  vector_owner a = vector_of({1, 2}), b = vector_of({3});
  EXPECT_EQ(values_of(concat(a.get(), b.get()).get()), (std::vector<double>{1, 2, 3}));
  // Built from the inside out: {1, 2} and {3} are joined, {1, 2} is added again, then the value 7,
  // and last the bias of -1.
  vector_owner state = append_bias(append_value(concat_free_first(concat(a.get(), b.get()), a.get()), 7));
  EXPECT_EQ(values_of(state.get()), (std::vector<double>{1, 2, 3, 1, 2, 7, -1}));

  // The last element exactly equal to 1 gives the index, and 0 is the answer when there is none.
  // So {0, 1, 1} gives 2, {0, 1, 2} gives 1, and {0, 0.999, 0} gives 0.
  struct {
    std::vector<double> v;
    int index;
  } cases[] = {{{0, 0, 1}, 2}, {{1, 0, 0}, 0}, {{0, 1, 1}, 2}, {{1, 1, 0}, 1},
               {{0, 0, 0}, 0}, {{0, 0.999, 0}, 0}, {{0, 1, 2}, 1}};
  for (const auto& c : cases) {
    vector_owner v = vector_of({c.v[0], c.v[1], c.v[2]});
    EXPECT_EQ(one_hot_index(v.get()), c.index);
  }
  EXPECT_STREQ(location_name(0), "left");
  EXPECT_STREQ(location_name(1), "middle");
  EXPECT_STREQ(location_name(2), "right");
  EXPECT_STREQ(action_name(0), "point");
  EXPECT_STREQ(action_name(1), "touch");
  EXPECT_STREQ(action_name(2), "push");
}

TEST(cacla_noise, OneDrawPerElementInIndexOrderOverMinusToPlusTheWidth) {
  random_source random;
  vector_owner v = vector_of({0.5, -0.25, 0.0, 1.0});
  // Width 0: an exact copy, yet the four draws are still taken.
  random.seed(3);
  vector_owner copy = cacla::add_noise(random, v.get(), 0.0);
  EXPECT_EQ(values_of(copy.get()), values_of(v.get()));
  // The draw that follows the call must be the fifth of the sequence. If zero width skipped its
  // draws, every later random choice of a run would shift.
  const int fifth = random.draw();
  random.seed(3);
  for (int i = 0; i < 4; ++i) random.draw();
  EXPECT_EQ(random.draw(), fifth);

  for (double width : {0.3, -0.3}) {
    random.seed(11);
    vector_owner noisy = cacla::add_noise(random, v.get(), width);
    random.seed(11);
    for (std::size_t i = 0; i < 4; ++i) {
      const double r = random.draw();
      // A draw of 0 gives -width and one of 32767 gives +width. With a negative width the two ends
      // change places: at -0.3 a draw of 0 adds 0.3.
      EXPECT_DOUBLE_EQ(gsl_vector_get(noisy.get(), i) - gsl_vector_get(v.get(), i), r * 2 * width / 32767.0 - width);
    }
  }
  // The span is -|w| .. |w| for either sign.
  vector_owner zero = make_vector(20000);
  // The tolerance suits the sample size: the last 0.001 of a span of 0.4 is one part in 400, so
  // about 50 of the 20000 draws should fall there.
  for (double width : {0.2, -0.2}) {
    vector_owner noisy = cacla::add_noise(random, zero.get(), width);
    EXPECT_NEAR(gsl_vector_min(noisy.get()), -0.2, 1e-3);
    EXPECT_NEAR(gsl_vector_max(noisy.get()), 0.2, 1e-3);
  }
}

// The step is rewritten to what was really travelled. Joint 0 would go from 0.9 to 1.2, is held at
// 1.0, and its step becomes 0.1; joint 3 would go from 1.0 to -1.5, is held at -1.0, and its step
// becomes -2.0.
TEST(cacla_action, ClipsToTheJointRangeAndRewritesTheStepMade) {
  vector_owner joints = vector_of({0.9, -0.9, 0.0, 1.0});
  vector_owner step = vector_of({0.3, -0.3, 0.25, -2.5});
  vector_owner moved = apply_action(joints.get(), step.get());
  const std::vector<double> m = values_of(moved.get()), s = values_of(step.get());
  const double want_moved[4] = {1.0, -1.0, 0.25, -1.0};
  const double want_step[4] = {0.1, -0.1, 0.25, -2.0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(m[i], want_moved[i]) << i;
    // A small tolerance is needed because 1.0 - 0.9 is not exactly 0.1 in floating point, while
    // the clipped positions above are exact.
    EXPECT_NEAR(s[i], want_step[i], 1e-15) << i;
  }
  EXPECT_EQ(values_of(joints.get()), (std::vector<double>{0.9, -0.9, 0.0, 1.0}));
}

class cacla_step : public cacla_test_base {
 protected:
  // The pose is fixed here, so a test that uses this or state() must place the arm at the same
  // four angles.
  std::vector<double> normalised_arm() {
    vector_owner v = vector_of({20, 30, 0, 60});
    joints_normalise(v.get());
    return values_of(v.get());
  }
  // The 12-value state for the arm of arm_at({20, 30, 0, 60}) and no contact.
  vector_owner state(const gsl_vector* location, const gsl_vector* action) {
    // Order of the state: joints in 0 to 3, the location code in 4 to 6, the action code in 7 to
    // 9, contact in 10 and the bias in 11. It has to match what the learner builds, or the
    // expected network outputs are wrong.
    std::vector<double> s = normalised_arm();
    for (std::size_t i = 0; i < 3; ++i) s.push_back(gsl_vector_get(location, i));
    for (std::size_t i = 0; i < 3; ++i) s.push_back(gsl_vector_get(action, i));
    s.push_back(0.0);
    s.push_back(-1.0);
    vector_owner v = make_vector(12);
    for (std::size_t i = 0; i < 12; ++i) gsl_vector_set(v.get(), i, s[i]);
    return v;
  }
  // The last arm command, normalised.
  std::vector<double> commanded() {
    // At least one move must have been made before this is called, because back() on an empty list
    // is undefined.
    const std::vector<double>& move = arm().moves.back();
    vector_owner v = vector_of({move[0], move[1], move[2], move[3]});
    joints_normalise(v.get());
    return values_of(v.get());
  }
  // Reads a log of numbers separated by spaces, giving one row per line, so that the number of
  // rows is the number of logged steps.
  static std::vector<std::vector<double>> log_lines(const std::string& path) {
    std::vector<std::vector<double>> lines;
    std::istringstream in(read_text(path));
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream values(line);
      std::vector<double> row;
      for (double x; values >> x;) row.push_back(x);
      lines.push_back(row);
    }
    return lines;
  }
  // A seed whose first draw explores (above 0.6 of the range) or not.
  static unsigned seed_where_first_draw(bool explores) {
    for (unsigned seed = 1;; ++seed) {
      // The limit 19660.2 is 0.6 x 32767. Draws above it make up the 0.4 share that is the default
      // exploration probability.
      random_source probe(seed);
      if ((probe.draw() > 19660.2) == explores) return seed;
    }
  }
};

// One draw decides whether to explore and four make noise for the joints. The four are taken even
// when the step is greedy, so a step uses up the same part of the random sequence either way.
TEST_F(cacla_step, GreedyMoveFollowsTheActorAndTakesFiveDraws) {
  arm_at({20, 30, 0, 60});
  vector_owner s = state(left.get(), push.get());
  // Asked before the step, because training may change the actor's weights.
  vector_owner a = actor->forward_vector(s.get());
  const unsigned seed = seed_where_first_draw(false);
  random.seed(seed);
  for (int i = 0; i < 5; ++i) random.draw();
  const int sixth = random.draw();
  random.seed(seed);
  testing::internal::CaptureStdout();
  train_step(left.get(), push.get());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(random.draw(), sixth);
  const std::vector<double> arm_now = normalised_arm(), moved = commanded();
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(moved[i], arm_now[i] + 0.300025 * gsl_vector_get(a.get(), i), 1e-9);
}

TEST_F(cacla_step, ExploringReplacesTheProposalByNoiseThatShrinksNearTheTarget) {
  arm_at({20, 30, 0, 60});
  // The distance is the root of 0.09 + 0.16, which is 0.5. With the default width scale 1.0 and
  // offset 0.1 the width is 1.0 x 0.5 - 0.1 = 0.4.
  const point3 hand = offset(cyl, 0.3, 0, 0.4);  // 0.5 from the target: width 0.4
  world.place("rhand", {hand});
  const unsigned seed = seed_where_first_draw(true);
  random.seed(seed);
  // Drops the draw that decides on exploring, so that the next four are the noise for joints 0 to
  // 3.
  random.draw();
  double noise[4];
  for (double& n : noise) n = random.draw() * 2 * 0.4 / 32767.0 - 0.4;
  random.seed(seed);
  testing::internal::CaptureStdout();
  train_step(left.get(), push.get());
  testing::internal::GetCapturedStdout();
  const std::vector<double> arm_now = normalised_arm(), moved = commanded();
  // The actor's output has no part in the expected value, since noise takes its place entirely.
  // The sum is held within -1 to 1 like any other move.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(moved[i], std::min(1.0, std::max(-1.0, arm_now[i] + noise[i])), 1e-9);
}

TEST_F(cacla_step, TrainsTheCriticTowardTheNewRewardAndLogsEveryStep) {
  learner->critic_input_log = std::fopen("ci.txt", "w");
  learner->critic_desired_log = std::fopen("cd.txt", "w");
  learner->actor_input_log = std::fopen("ai.txt", "w");
  learner->actor_desired_log = std::fopen("ad.txt", "w");
  arm_at({20, 30, 0, 60});
  vector_owner s = state(right.get(), touch.get());
  // The critic's value before training, for comparison with its value for the same state after six
  // steps.
  const double before = gsl_vector_get(critic->forward_vector(s.get()).get(), 0);
  testing::internal::CaptureStdout();
  std::vector<double> rewards;
  for (int i = 0; i < 6; ++i) rewards.push_back(train_step(right.get(), touch.get()));
  const std::string out = testing::internal::GetCapturedStdout();
  for (FILE** f : {&learner->critic_input_log, &learner->critic_desired_log, &learner->actor_input_log,
                   &learner->actor_desired_log}) {
    // Closing writes out what is still buffered, so the logs can be read below. The pointer is
    // then cleared so that the learner does not keep a closed stream.
    std::fclose(*f);
    *f = nullptr;
  }
  // The hand does not move in the fake world: every reward is the same.
  const double r = -2 * distance(box, {0.2, 0.7, 0.2});
  for (double x : rewards) EXPECT_NEAR(x, r, 1e-12);
  const double after = gsl_vector_get(critic->forward_vector(s.get()).get(), 0);
  // Only the direction is tested: six steps must bring the value nearer to the reward, not all the
  // way to it.
  EXPECT_LT(std::fabs(after - r), std::fabs(before - r));

  const auto ci = log_lines("ci.txt"), cd = log_lines("cd.txt"), ai = log_lines("ai.txt"), ad = log_lines("ad.txt");
  ASSERT_EQ(ci.size(), 6u);
  ASSERT_EQ(cd.size(), 6u);
  ASSERT_EQ(ai.size(), 6u);
  ASSERT_EQ(ad.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(ci[i].size(), 12u);
    EXPECT_EQ(ci[i], ai[i]);
    ASSERT_EQ(cd[i].size(), 1u);
    EXPECT_NEAR(cd[i][0], r, 1e-12);  // gamma 0: the reward after the move alone
    EXPECT_EQ(ad[i].size(), 4u);
  }
  // Elements 7 to 9 hold the action code, 0 1 0 for touch, and the last element is the bias.
  EXPECT_EQ(ci[0][7], 0.0);
  EXPECT_EQ(ci[0][8], 1.0);
  EXPECT_EQ(ci[0][11], -1.0);

  // One line per step: "L| " or "_| " then the critic figures.
  std::istringstream lines(out);
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    ++n;
    EXPECT_TRUE(line.rfind("L| C_error: +", 0) == 0 || line.rfind("_| C_error: +", 0) == 0) << line;
    EXPECT_NE(line.find(" | C_reward: "), std::string::npos);
    EXPECT_NE(line.find("  | r_t: "), std::string::npos);
  }
  EXPECT_EQ(n, 6);
}

TEST_F(cacla_step, TheActorLearnsOnlyWhenTheNewStateIsValuedHigher) {
  // A critic that values a state by its shoulder joint 0 alone.
  gsl_matrix_set_zero(critic->weights[0].get());
  gsl_matrix_set_zero(critic->weights[1].get());
  // With all other weights at zero, joint 0 reaches the output through hidden unit 0 alone, so a
  // larger joint angle means a higher value.
  gsl_matrix_set(critic->weights[0].get(), 0, 0, 1.0);
  gsl_matrix_set(critic->weights[1].get(), 0, 0, 1.0);
  // The value rises, falls and stays equal in turn. The equal case shows that the new state must
  // be valued strictly higher for the actor to learn.
  struct {
    double joint0_before, joint0_after;
    bool learns;
  } cases[] = {{0, 30, true}, {30, 0, false}, {30, 30, false}};
  for (const auto& c : cases) {
    // Touch reads the joints once before the move, twice while moving and
    // once after it.
    arm().encoder_readings = {{c.joint0_before, 30, 0, 60}, {c.joint0_before, 30, 0, 60},
                              {c.joint0_before, 30, 0, 60}, {c.joint0_after, 30, 0, 60}};
    // A copy is needed because training changes the weights in place.
    const matrix_owner before = copy_matrix(actor->weights[1].get());
    learner->actor_desired_log = std::fopen("ad.txt", "w");
    // An exploring step, so that the step made differs from the proposal.
    random.seed(seed_where_first_draw(true));
    testing::internal::CaptureStdout();
    train_step(left.get(), touch.get());
    const std::string out = testing::internal::GetCapturedStdout();
    // Closed before it is read below, and opened afresh with "w" for each case, so that the first
    // line of the file belongs to the current case.
    std::fclose(learner->actor_desired_log);
    learner->actor_desired_log = nullptr;
    EXPECT_EQ(out.substr(0, 3), c.learns ? "L| " : "_| ") << c.joint0_before;
    // gsl_matrix_equal gives 1 for equal matrices, so 0 is expected when the actor has learnt.
    EXPECT_EQ(gsl_matrix_equal(before.get(), actor->weights[1].get()), c.learns ? 0 : 1);
    // The logged step is in actor units when the actor learnt from it.
    const std::vector<double> step = log_lines("ad.txt").at(0), moved = commanded();
    vector_owner from = vector_of({c.joint0_before, 30, 0, 60});
    joints_normalise(from.get());
    // When the actor learns, the step is logged divided by the action scale: a joint step of 0.1
    // appears as about 0.333. Multiplying by 0.300025 brings it back to joint units; otherwise the
    // step is logged unscaled.
    const double scale = c.learns ? 0.300025 : 1.0;
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(step[i] * scale, moved[i] - gsl_vector_get(from.get(), i), 1e-9) << i;
  }
}

TEST_F(cacla_step, GreedyTestStepMovesByTheScaledActorOutput) {
  arm_at({20, 30, 0, 60});
  vector_owner s = state(middle.get(), point.get());
  vector_owner a = actor->forward_vector(s.get());
  random.seed(5);
  // A test step applies the scaled actor output without noise, so it must leave the random
  // sequence where it was.
  const double r = test_step(middle.get(), point.get());
  const int next = random.draw();
  random.seed(5);
  EXPECT_EQ(next, random.draw());  // no draw taken
  const std::vector<double> arm_now = normalised_arm(), moved = commanded();
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(moved[i], arm_now[i] + 0.300025 * gsl_vector_get(a.get(), i), 1e-9);
  arm_at({20, 30, 0, 60});
  EXPECT_EQ(r, learner->reward(middle.get(), 0));
  // The actor's hidden layer holds the state before the move: 40 rows, bias last.
  ASSERT_EQ(actor->hidden->size1, 40u);
  EXPECT_EQ(gsl_matrix_get(actor->hidden.get(), 39, 0), -1.0);
}

TEST_F(cacla_step, NoArmReadingHaltsTheStepWithOneLineAndNoLearning) {
  // Board 3 gives no more answers, so the joint angles cannot be read and there is no state to act
  // on.
  world.boards[3]->answers_left = 0;
  const matrix_owner critic_before = copy_matrix(critic->weights[0].get());
  testing::internal::CaptureStdout();
  train_step(left.get(), push.get());
  test_step(left.get(), push.get());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(learner->halted());
  // One line in all for both calls: the training step reports the halt and the test step after it
  // stays silent.
  EXPECT_EQ(count_of(out, "the run ends early"), 1) << out;
  EXPECT_TRUE(gsl_matrix_equal(critic_before.get(), critic->weights[0].get()));
  EXPECT_TRUE(arm().moves.empty());
}

TEST_F(cacla_step, TheLogFilesOfTheLearnerAreCreatedEmpty) {
  EXPECT_TRUE(std::filesystem::exists("m2/output.txt"));
  EXPECT_TRUE(std::filesystem::exists("m2/state.txt"));
  // Destroying the learner closes its files, so the reads below would also see anything that had
  // still been buffered.
  learner.reset();
  EXPECT_EQ(read_text("m2/output.txt"), "");
  EXPECT_EQ(read_text("m2/state.txt"), "");
}

}  // namespace
