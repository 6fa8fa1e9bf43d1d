#include "experiments/experiment_registry.h"
#include "numerics/random_source.h"
#include "experiments/records/run_record.h"
#include "rl/cacla_episode.h"
#include "rl/cacla_runs.h"
#include "rl/cacla_weights.h"
#include "numerics/atomic_file.h"
#include "numerics/matrix_file.h"
#include "numerics/vector_helpers.h"
#include "numerics/weight_files.h"
#include "tests/cacla_fixture.h"
#include "tests/support/builtin_context.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <sys/stat.h>

namespace {

class cacla_run_test : public cacla_test_base {
 protected:
  void SetUp() override {
    cacla_test_base::SetUp();
    // Targets at positions where distances come out exact in binary.
    world.place("model 1", {{0.25, 0.5, 0.5}});
    robot->scene().world_clear();
    robot->scene().scene_make(nullptr, nullptr);
    start = {0.25, 0.5, 0.5};
    world.place("rhand", {offset(start, 0.1, 0.3, 0.1)});
  }
  // From the given number of arm motions on, queries of the object get `to`.
  void move_after(int motions, const std::string& object, point3 to) {
    const std::size_t base = arm().moves.size() + static_cast<std::size_t>(motions);
    world.clock_.on_delay = [this, base, object, to] {
      if (arm().moves.size() >= base) world.place(object, {to});
    };
  }
  int episode_steps(const gsl_vector* action) {
    testing::internal::CaptureStdout();
    const arm_episode_record r = train_episode(left.get(), action);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count_of(out, "\n"), r.steps) << out;
    return r.steps;
  }
  point3 start;
};

TEST_F(cacla_run_test, AnEpisodeRunsItsBudgetUnlessSpoilt) {
  struct {
    const char* what;
    int motions;  // arm motions before the disturbance, -1 for none
    std::string object;
    point3 to;
    const gsl_vector* action;
    int steps;
  } cases[] = {
      {"undisturbed push", -1, "", {}, push.get(), 75},
      {"another object moved at step 3", 3, "model 2", offset(ball, 0.05, 0, 0), push.get(), 10},
      {"another object moved at step 67", 67, "box 1", offset(box, 0, 0, 0.02), push.get(), 74},
      {"another object moved at step 68", 68, "box 1", offset(box, 0, 0, 0.02), touch.get(), 75},
      {"another moved within a hundredth", 3, "model 2", offset(ball, 0.01, 0, 0), push.get(), 75},
      {"the target pushed", 1, "model 1", offset(start, 0.1, 0, 0), push.get(), 75},
      {"the target moved by touching", 1, "model 1", offset(start, 0.1, 0, 0), touch.get(), 8},
      {"the target moved by pointing", 20, "model 1", offset(start, 0.1, 0, 0), point.get(), 27},
  };
  for (const auto& c : cases) {
    world.place("model 1", {start});
    world.place("model 2", {ball});
    world.place("box 1", {box});
    world.clock_.on_delay = nullptr;
    if (c.motions >= 0) move_after(c.motions, c.object, c.to);
    EXPECT_EQ(episode_steps(c.action), c.steps) << c.what;
  }
}

TEST_F(cacla_run_test, ARewardOfExactlyOneHalfEndsTheEpisodeSevenStepsLater) {
  // Pushing: the goal is 0.02 above the start; a hand 0.25 from it gives -0.5.
  struct {
    point3 hand;
    int steps;
  } cases[] = {{offset(start, 0.25, 0.02, 0), 8}, {offset(start, 0, 0.02, 0.25), 8}, {offset(start, 0.25, 0.03, 0), 75}};
  for (const auto& c : cases) {
    world.place("rhand", {c.hand});
    EXPECT_EQ(episode_steps(push.get()), c.steps) << c.hand.x << " " << c.hand.y << " " << c.hand.z;
  }
}

// The nine replay commands, counted 9 down to 1, as the console shows them.
const char* replay_lines =
    "9 COMMAND: point left \n8 COMMAND: point middle \n7 COMMAND: point right \n"
    "6 COMMAND: touch left \n5 COMMAND: touch middle \n4 COMMAND: touch right \n"
    "3 COMMAND: push left \n2 COMMAND: push middle \n1 COMMAND: push right \n";

TEST_F(cacla_run_test, TheReplayVisitsTheNineCommandsInOrderAndRecordsTheirRewards) {
  arm_at({20, 30, 0, 60});
  write_text("m2/reward.txt", "old\n");
  testing::internal::CaptureStdout();
  cacla_test(*learner);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(replay_lines), std::string::npos) << out;
  EXPECT_EQ(count_of(out, "COMMAND"), 9);
  // One line per episode: action, location, the sum of its 100 step rewards
  // (the fake hand and arm stay put, so every step has the same reward).
  std::istringstream lines(read_text("m2/reward.txt"));
  for (int k = 0; k < 9; ++k) {
    int action = -1, location = -1;
    double sum = 0;
    lines >> action >> location >> sum;
    EXPECT_EQ(action, k / 3);
    EXPECT_EQ(location, k % 3);
    vector_owner where = one_hot_of(static_cast<arm_location>(k % 3));
    EXPECT_NEAR(sum, 100 * learner->reward(where.get(), k / 3), 1e-4) << k;
  }
  std::string rest;
  EXPECT_FALSE(lines >> rest);
}

// What the reward sums do not tell: which touch episodes had the index
// fingertip's skin on the target before it moved.
TEST_F(cacla_run_test, TheReplayNotesTheTouchEpisodesWhoseSkinMetTheUnmovedTarget) {
  world.place("rhand", {offset(start, 0, 0.05, 0)});  // nearest the left target
  for (int skin : {0, 1}) {
    touching(skin);
    std::vector<arm_episode_record> episodes;
    testing::internal::CaptureStdout();
    cacla_test_noting(*learner, episodes);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(episodes.size(), 9u);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(episodes[k].touched, skin == 1 && k == 3) << "skin " << skin << " " << k;
  }
}

TEST_F(cacla_run_test, TheRecordingWritesNineHundredColumnsHundredPerCommand) {
  testing::internal::CaptureStdout();
  cacla_lang(*learner);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(replay_lines), std::string::npos) << out;
  const std::string hidden_text = read_text("lang/lang_hidden_3_randstart.txt");
  const std::string desired_text = read_text("lang/lang_desired_3_randstart.txt");
  EXPECT_EQ(count_of(hidden_text, " "), 40 * 900);
  EXPECT_EQ(count_of(desired_text, " "), 3 * 900);
  matrix_owner h = read_matrix("lang/lang_hidden_3_randstart.txt", 40, 900);
  matrix_owner d = read_matrix("lang/lang_desired_3_randstart.txt", 3, 900);
  ASSERT_TRUE(h && d);
  for (std::size_t c = 0; c < 900; ++c) {
    const std::size_t action = c / 100 / 3;
    for (std::size_t row = 0; row < 3; ++row) EXPECT_EQ(gsl_matrix_get(d.get(), row, c), row == action ? 1.0 : 0.0);
    EXPECT_EQ(gsl_matrix_get(h.get(), 39, c), -1.0);
  }
  // Each column is the actor's hidden layer for the state before that step:
  // the fake arm never moves, so within a command the columns agree, and
  // commands of different actions differ.
  for (std::size_t row = 0; row < 39; ++row) {
    EXPECT_EQ(gsl_matrix_get(h.get(), row, 0), gsl_matrix_get(h.get(), row, 99));
    EXPECT_EQ(gsl_matrix_get(h.get(), row, 800), gsl_matrix_get(h.get(), row, 899));
  }
  EXPECT_NE(gsl_matrix_get(h.get(), 0, 0), gsl_matrix_get(h.get(), 0, 300));
}

TEST_F(cacla_run_test, TrainingRunsThreeHundredEpisodesAndSavesEveryTen) {
  write_text("m2/rewardc.txt", "1 1 -3.000000 \n");
  testing::internal::CaptureStdout();
  cacla_train(*learner);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(count_of(out, "NOTICE: no weights in \"./cacla/actor/\" yet; starting from random ones\n"), 1) << out;
  EXPECT_EQ(count_of(out, "COMMAND:"), 300);
  EXPECT_EQ(count_of(out, "...saved\n"), 30);
  EXPECT_EQ(out.find("300 COMMAND: "), out.find("COMMAND:") - 4);
  EXPECT_NE(out.rfind("\n1 COMMAND: "), std::string::npos);
  // Saved after episode 10 and at the end: what the actor holds now.
  mlp stored(random, layer_sizes_vector(12, 40, 4), std::make_unique<activ_function_tanh>(), false);
  ASSERT_TRUE(load_weights("./cacla/actor/", stored.weights));
  for (std::size_t i = 0; i < 2; ++i) {
    for (std::size_t k = 0; k < stored.weights[i]->size1; ++k)
      for (std::size_t m = 0; m < stored.weights[i]->size2; ++m)
        EXPECT_NEAR(gsl_matrix_get(stored.weights[i].get(), k, m), gsl_matrix_get(actor->weights[i].get(), k, m),
                    1e-5 * (1 + std::fabs(gsl_matrix_get(actor->weights[i].get(), k, m))));
  }
  // The earlier line stays; one line per episode follows.
  std::istringstream lines(read_text("m2/rewardc.txt"));
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "1 1 -3.000000 ");
  int episodes = 0, pushes = 0;
  while (std::getline(lines, line)) {
    int action = -1, location = -1;
    double sum = 0;
    std::istringstream(line) >> action >> location >> sum;
    EXPECT_TRUE(action >= 0 && action <= 2 && location >= 0 && location <= 2) << line;
    EXPECT_EQ(line.back(), ' ');
    pushes += action == 2;
    ++episodes;
  }
  EXPECT_EQ(episodes, 300);
  EXPECT_GT(pushes, 130);  // about 5 in 9
  EXPECT_LT(pushes, 200);
  // Nothing in the fake world moves: every episode runs its 75 steps.
  EXPECT_EQ(count_of(read_text("critic_input.txt"), "\n"), 300 * 75);
  EXPECT_EQ(count_of(read_text("actor_desired.txt"), "\n"), 300 * 75);
}

TEST_F(cacla_run_test, TrainingDoesNotStartWhenAFileCannotBeOpened) {
  for (const char* blocked : {"m2/rewardc.txt", "actor_input.txt"}) {
    std::filesystem::remove_all("m2/rewardc.txt");
    std::filesystem::create_directories(blocked);
    testing::internal::CaptureStdout();
    cacla_train(*learner);
    const std::string out = testing::internal::GetCapturedStdout();
    // The two notices of weights not yet saved, then the one refusal.
    EXPECT_EQ(count_of(out, "\n"), 3) << out;
    EXPECT_EQ(count_of(out, "ERROR"), 1) << out;
    EXPECT_NE(out.find(std::string("\"./") + blocked + "\""), std::string::npos) << out;
    EXPECT_NE(out.find("does not start"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists("cacla"));
    EXPECT_TRUE(arm().moves.empty());
    std::filesystem::remove_all(blocked);
  }
}

// A weight directory that exists but has a missing, malformed or non-finite
// file, a file with more numbers than its network takes, or one that is
// damaged itself (a file or a dangling link in the directory's place, a
// link loop, dangling links, a FIFO), stops every run before it writes
// anything: no weights, no step logs, no reward or data files, and the arm
// never moves. Only an absent directory or one without weight files means
// "no weights yet".
TEST_F(cacla_run_test, ADamagedWeightDirectoryStopsEveryRunBeforeItWrites) {
  ASSERT_TRUE(cacla_weights_save(*learner));
  const char* const weight_files[] = {"cacla/actor/W_0.txt", "cacla/actor/W_1.txt", "cacla/critic/W_0.txt",
                                      "cacla/critic/W_1.txt"};
  std::map<std::string, std::string> saved;
  for (const char* f : weight_files) saved[f] = read_text(f);
  const std::string actor_w0 = saved["cacla/actor/W_0.txt"];
  const char* const kept[] = {"critic_input.txt", "critic_desired.txt", "actor_input.txt", "actor_desired.txt",
                              "m2/rewardc.txt", "m2/reward.txt"};
  const auto line_replaced = [](const std::string& text, int line, const std::string& by) {
    std::istringstream in(text);
    std::string out, l;
    for (int n = 1; std::getline(in, l); ++n) out += (n == line ? by : l) + "\n";
    return out;
  };
  namespace fs = std::filesystem;
  const struct {
    const char* name;
    std::function<void()> damage;
    const char* message;
  } cases[] = {
      {"critic file deleted", [] { fs::remove("cacla/critic/W_1.txt"); },
       "ERROR: \"./cacla/critic/W_1.txt\" is missing beside the other weights in \"./cacla/critic/\""},
      {"critic file malformed", [] { write_text("cacla/critic/W_1.txt", "0.1\nbroken\n"); },
       "ERROR: \"./cacla/critic/W_1.txt\": \"broken\" (number 2) is not a number"},
      {"nan in the actor", [&] { write_text("cacla/actor/W_0.txt", line_replaced(actor_w0, 101, "nan")); },
       "ERROR: \"./cacla/actor/W_0.txt\": \"nan\" (number 101) is not a finite number"},
      {"a file in the actor directory's place",
       [] {
         fs::remove_all("cacla/actor");
         write_text("cacla/actor", "not a directory\n");
       },
       "ERROR: \"./cacla/actor/\" is not a directory; the run does not start"},
      {"actor files as link loops",
       [] {
         for (const char* f : {"cacla/actor/W_0.txt", "cacla/actor/W_1.txt"}) {
           fs::remove(f);
           fs::create_symlink(fs::path(f).filename(), f);
         }
       },
       "ERROR: cannot read \"./cacla/actor/W_0.txt\": Too many levels of symbolic links"},
      {"critic files as dangling links",
       [] {
         for (const char* f : {"cacla/critic/W_0.txt", "cacla/critic/W_1.txt"}) {
           fs::remove(f);
           fs::create_symlink("gone.txt", f);
         }
       },
       "ERROR: cannot read \"./cacla/critic/W_0.txt\": No such file or directory"},
      {"more numbers in the actor's first weights than its network takes (trained with actor_hidden 50)",
       [&] {
         std::string more = actor_w0;
         for (int i = 0; i < 120; ++i) more += "0.0\n";
         write_text("cacla/actor/W_0.txt", more);
       },
       "ERROR: \"./cacla/actor/W_0.txt\" holds 600 numbers; a 40 x 12 matrix needs 480\n"},
      {"a dangling link in the critic directory's place",
       [] {
         fs::remove_all("cacla/critic");
         fs::create_symlink("gone", "cacla/critic");
       },
       "ERROR: \"./cacla/critic/\" is not a directory; the run does not start"},
      {"a FIFO in place of a critic file",
       [] {
         fs::remove("cacla/critic/W_1.txt");
         ASSERT_EQ(mkfifo("cacla/critic/W_1.txt", 0644), 0);
       },
       "ERROR: cannot read \"./cacla/critic/W_1.txt\": it is not a regular file"},
  };
  for (const auto& c : cases) {
    for (void (*run)(cacla&) : {cacla_train, cacla_test, cacla_lang}) {
      for (const char* f : kept) write_text(f, "kept\n");
      fs::remove_all("cacla");
      for (const auto& [f, text] : saved) write_text(f, text);
      c.damage();
      const std::string actor_files = read_text("cacla/actor/W_0.txt") + read_text("cacla/actor/W_1.txt");
      testing::internal::CaptureStdout();
      run(*learner);
      const std::string out = testing::internal::GetCapturedStdout();
      EXPECT_EQ(count_of(out, "\n"), 1) << c.name << "\n" << out;
      EXPECT_EQ(out.rfind(c.message, 0), 0u) << c.name << "\n" << out;
      EXPECT_EQ(read_text("cacla/actor/W_0.txt") + read_text("cacla/actor/W_1.txt"), actor_files) << c.name;
      for (const char* f : kept) EXPECT_EQ(read_text(f), "kept\n") << c.name << " " << f;
      EXPECT_FALSE(fs::exists("lang")) << c.name;
      EXPECT_TRUE(arm().moves.empty()) << c.name;
    }
  }
}

// A working directory the learner cannot write its files into costs one
// line, and the run does not start.
TEST_F(cacla_run_test, UnwritableFilesOfTheLearnerStopTheRunWithOneLine) {
  namespace fs = std::filesystem;
  for (const char* f : {"m2/output.txt", "m2/state.txt", "m2/rewardc.txt", "m2/reward.txt"}) {
    fs::remove(f);
    fs::create_directories(f);  // a directory where the file goes cannot be written
  }
  cacla blocked(actor.get(), critic.get(), robot.get(), random);
  for (void (*run)(cacla&) : {cacla_train, cacla_test, cacla_lang}) {
    testing::internal::CaptureStdout();
    run(blocked);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count_of(out, "ERROR"), 1) << out;
    EXPECT_NE(out.find("ERROR: cannot create \"./m2/output.txt\": Is a directory; the run does not start\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(arm().moves.empty());
  }
}

TEST_F(cacla_run_test, RunsEndEarlyWithoutTheArmAndKeepWhatWasSaved) {
  ASSERT_TRUE(cacla_weights_save(*learner));
  write_text("m2/rewardc.txt", "0 0 -1.000000 \n");
  write_text("m2/reward.txt", "kept\n");
  const std::string weights = read_text("cacla/actor/W_0.txt");
  robot->body().part_close(3);  // no right-arm driver
  for (void (*run)(cacla&) : {cacla_train, cacla_test, cacla_lang}) {
    gsl_matrix_set_all(actor->weights[0].get(), 0.5);
    testing::internal::CaptureStdout();
    run(*learner);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count_of(out, "the run ends early"), 1) << out;
    EXPECT_EQ(count_of(out, "COMMAND"), 1) << out;
  }
  EXPECT_EQ(read_text("cacla/actor/W_0.txt"), weights);
  EXPECT_EQ(read_text("m2/rewardc.txt"), "0 0 -1.000000 \n");
  EXPECT_EQ(read_text("m2/reward.txt"), "kept\n");
  EXPECT_FALSE(std::filesystem::exists("lang"));
}

// A full disk ends a training run at the first write that fails, in one line
// naming the file and the system's reason; the weights saved before stay.
// /dev/full stands for a full disk under a log; a file size limit (with the
// logs on /dev/null) for one under the weights.
TEST_F(cacla_run_test, AFullDiskEndsTrainingInOneLineAndKeepsTheSavedWeights) {
  struct full_case {
    const char* full;  // the log written to /dev/full, or null for the weights
    std::string said;
  };
  const full_case cases[] = {
      {"critic_input.txt", std::string("ERROR: cannot write \"./critic_input.txt\": ") + std::strerror(ENOSPC) +
                               "; the run ends early\n"},
      {"m2/rewardc.txt", std::string("ERROR: cannot write \"./m2/rewardc.txt\": ") + std::strerror(ENOSPC) +
                             "; the run ends early\n"},
      {nullptr, std::string("ERROR: cannot write \"./cacla/actor/W_0.txt\": ") + std::strerror(EFBIG) +
                    "; none of the results of this run was replaced\n"},
  };
  ASSERT_TRUE(cacla_weights_save(*learner));
  const std::string actor_weights = read_text("cacla/actor/W_0.txt");
  const std::string critic_weights = read_text("cacla/critic/W_1.txt");
  for (const full_case& c : cases) {
    SCOPED_TRACE(c.full ? c.full : "weights");
    for (const char* log : {"critic_input.txt", "critic_desired.txt", "actor_input.txt", "actor_desired.txt",
                            "m2/rewardc.txt"}) {
      std::filesystem::remove(log);
      std::filesystem::create_symlink(c.full && std::string(c.full) == log ? "/dev/full" : "/dev/null", log);
    }
    gsl_matrix_set_all(actor->weights[0].get(), 0.25);
    testing::internal::CaptureStdout();
    {
      file_size_limit limit(c.full ? 1ul << 30 : 4096);
      cacla_train(*learner);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count_of(out, "ERROR"), 1) << out;
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    EXPECT_EQ(count_of(out, "COMMAND:"), 1) << out;
    EXPECT_EQ(count_of(out, "...saved"), 0) << out;
    EXPECT_EQ(read_text("cacla/actor/W_0.txt"), actor_weights);
    EXPECT_EQ(read_text("cacla/critic/W_1.txt"), critic_weights);
    for (const auto& e : std::filesystem::recursive_directory_iterator("cacla"))
      EXPECT_FALSE(is_atomic_temporary(e.path().string())) << e.path();
  }
}

TEST_F(cacla_run_test, ALostSimulatorEndsTrainingAfterTheLastCompleteEpisode) {
  // Each episode: one motion home, then 75 steps. The link goes during
  // episode 12, after the saves at episodes 300 and 290.
  const std::size_t lost_at = 11 * 76 + 30;
  world.clock_.on_delay = [this, lost_at] {
    if (arm().moves.size() >= lost_at) world.world_answers = false;
  };
  testing::internal::CaptureStdout();
  cacla_train(*learner);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(count_of(out, "the run ends early"), 1) << out;
  EXPECT_EQ(count_of(out, "...saved\n"), 2);
  EXPECT_EQ(count_of(out, "COMMAND:"), 12);
  EXPECT_EQ(count_of(read_text("m2/rewardc.txt"), "\n"), 11);
  EXPECT_TRUE(std::filesystem::exists("cacla/critic/W_1.txt"));
}

// The learner that a recorded run below drives on the fake simulator.
cacla* recorded_learner = nullptr;

// A run that ends early because the simulator stopped answering is a failed
// run: its record holds status 1 and the simulator's silence as the reason.
TEST_F(cacla_run_test, ARunTheSimulatorLeftIsRecordedAsFailed) {
  recorded_learner = learner.get();
  world.clock_.on_delay = [this] {
    if (arm().moves.size() >= 30) world.world_answers = false;
  };
  const experiment replay{'\0', "replay-on-the-fake", "", {}, {"./m2/reward.txt"}, [](const run_context&, run_record&, const experiment_arguments&) {
                            cacla_test(*recorded_learner);
                            return 0;
                          }};
  testing::internal::CaptureStdout();
  const int status = run_recorded(builtin_context(), replay, {});
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 1) << out;
  EXPECT_EQ(count_of(out, "the run ends early"), 1) << out;
  const nlohmann::json record = nlohmann::json::parse(read_text(results_log_path));
  EXPECT_EQ(record.at("status"), 1);
  EXPECT_EQ(record.value("error", "").rfind("no reply from the simulator", 0), 0u) << record.dump();
  EXPECT_TRUE(record.at("figures").at("shapes").empty());
  EXPECT_FALSE(std::filesystem::exists("m2/reward.txt"));
}

}  // namespace
