/*
 * Checks how a learner is set up, once in process with a probe as its routine and once by running
 * the whole program with keys as input. The probe copies what it sees into a shared record, which
 * the test reads after the learner has gone. The order of random draws matters: the critic's
 * weights are drawn before the actor's.
 */
#include "rl/cacla_setup.h"
#include "nets/mlp.h"
#include "numerics/matrix_file.h"
#include "numerics/random_source.h"
#include "rl/cacla.h"
#include "tests/robot_fixture.h"
#include "tests/test_support.h"
#include "world/builtin_backend.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct seen_setup {
  bool called = false;
  std::vector<double> critic_sizes, actor_sizes;
  double critic_first = 0, actor_first = 0;
  bool robot_connected = false;
};
seen_setup seen;

// Takes copies of sizes and weights rather than pointers, because the networks belong to the
// learner and the checks run after cacla_run has returned.
void probe(cacla& learner) {
  seen.called = true;
  seen.critic_sizes = values_of(learner.critic->layer_sizes.get());
  seen.actor_sizes = values_of(learner.actor->layer_sizes.get());
  seen.critic_first = gsl_matrix_get(learner.critic->weights[0].get(), 0, 0);
  seen.actor_first = gsl_matrix_get(learner.actor->weights[0].get(), 0, 0);
  seen.robot_connected = learner.task.robot().body().part_open(3);
}

TEST(cacla_setup, BuildsTheRobotTheCriticThenTheActorForTheRoutine) {
  random_source random;
  scratch_dir dir;
  working_dir here(dir.path());
  random.seed(9);
  // Maps a draw from 0 to 32767 onto -0.5 to 0.5, the range of a starting weight.
  const double first = random.draw() / 32767.0 - 0.5;
  // The critic takes 12 x 20 + 20 x 1 draws before the actor's first.
  for (int i = 1; i < 12 * 20 + 20 * 1; ++i) random.draw();
  // This is draw 261: one was taken above and 259 in the loop, which makes the critic's 260.
  const double actor_first = random.draw() / 32767.0 - 0.5;
  random.seed(9);
  builtin_backend backend;
  cacla_run(backend, random, {}, probe);
  ASSERT_TRUE(seen.called);
  EXPECT_EQ(seen.critic_sizes, (std::vector<double>{12, 20, 1}));
  EXPECT_EQ(seen.actor_sizes, (std::vector<double>{12, 40, 4}));
  EXPECT_EQ(seen.critic_first, first);
  EXPECT_EQ(seen.actor_first, actor_first);
  EXPECT_TRUE(seen.robot_connected);
  // The learner's log files were closed, empty, when it went.
  EXPECT_EQ(read_text("m2/output.txt"), "");
  EXPECT_EQ(read_text("m2/state.txt"), "");
}

TEST(cacla_setup, KeysMAndHReplayOnTheBuiltInWorldFromAFreshWorkspace) {
  scratch_dir dir;
  run_result r = run_groundlab("--seed 3 --no-windows --workdir '" + dir.path().string() + "'", "mhq");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(count_of(r.output, "NOTICE: no weights in \"./cacla/actor/\" yet; starting from random ones\n"), 2);
  EXPECT_EQ(count_of(r.output, "9 COMMAND: point left \n"), 2);
  EXPECT_EQ(count_of(r.output, "1 COMMAND: push right \n"), 2);
  EXPECT_EQ(count_of(read_text(dir.file("m2/reward.txt")), "\n"), 9);
  matrix_owner h = read_matrix(dir.file("lang/lang_hidden_3_randstart.txt"), 40, 900);
  ASSERT_TRUE(h);
  gsl_vector_const_view last = gsl_matrix_const_row(h.get(), 39);
  // Row 39 is the bias row; equal minimum and maximum prove -1 in all 900 columns.
  EXPECT_EQ(gsl_vector_min(&last.vector), -1.0);
  EXPECT_EQ(gsl_vector_max(&last.vector), -1.0);
  EXPECT_TRUE(read_matrix(dir.file("lang/lang_desired_3_randstart.txt"), 3, 900));
  EXPECT_FALSE(std::filesystem::exists(dir.file("cacla")));  // replays save no weights
}

}  // namespace
