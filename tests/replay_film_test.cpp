// groundlab-replay: the nine episodes of key "m", filmed.
#include "nets/activ_function.h"
#include "nets/mlp.h"
#include "numerics/random_source.h"
#include "numerics/weight_files.h"
#include "tests/test_support.h"
#include "tests/support/lines.h"
#include "tests/support/records_in.h"
#include "tests/support/shell_quoted.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// The order carries meaning: entry k is action k / 3 at location k % 3, so entry 5, touch-right,
// is action 1 at location 2. The same strings are the stems of the pictures' file names under
// replay/.
const char* const names[9] = {"point-left", "point-middle", "point-right", "touch-left", "touch-middle",
                              "touch-right", "push-left",   "push-middle",  "push-right"};

std::string in_dir(const scratch_dir& dir) { return "--workdir '" + dir.path().string() + "'"; }

// Weights as a fresh learner draws them, saved where the runs look.
void save_fresh_weights(const scratch_dir& dir) {
  // Critic and actor draw from one seeded source, so the fixed seed and the order of the two
  // constructions together settle the weights; swapping the lines would give both nets other
  // values.
  random_source random;
  random.seed(11);
  mlp critic(random, layer_sizes_vector(12, 20, 1), std::make_unique<activ_function_tanh>(), false);
  mlp actor(random, layer_sizes_vector(12, 40, 4), std::make_unique<activ_function_tanh>(), false);
  ASSERT_TRUE(save_weights(dir.file("cacla/actor/"), actor.weights));
  ASSERT_TRUE(save_weights(dir.file("cacla/critic/"), critic.weights));
}

// Key m runs first and leaves its reward sums in m2/reward.txt; the replay then runs in the same
// directory and is held to them. The seed is passed to the key's run alone, so the replay must
// reach the same sums without being told it.
TEST(GroundlabReplay, FilmsTheEpisodesThatKeyMRuns) {
  scratch_dir dir;
  save_fresh_weights(dir);
  const run_result m = run_groundlab("--seed 4 --no-windows --world builtin " + in_dir(dir), "m\nq\n");
  ASSERT_EQ(m.status, 0) << m.output;
  const run_result replay = run_program(GROUNDLAB_REPLAY_BINARY, in_dir(dir), "");
  ASSERT_EQ(replay.status, 0) << replay.output;

  // One line per episode, in the order and with the reward sums of key "m".
  const std::vector<std::string> said = lines_of(replay.output);
  std::istringstream rewards(read_text(dir.file("m2/reward.txt")));
  ASSERT_EQ(said.size(), 9u) << replay.output;
  // Each line of the reward file holds action, location and sum, and action * 3 + location must
  // count up from 0 to 8, which ties the file's order to that of the names.
  for (int k = 0; k < 9; ++k) {
    int action = -1, location = -1;
    double sum = 0.0;
    ASSERT_TRUE(rewards >> action >> location >> sum);
    std::string a, l, reward, word_sum;
    double printed = 0.0;
    std::istringstream line(said[static_cast<std::size_t>(k)]);
    // The printed line begins with the two halves of the episode's name, then two words that are
    // read just to step over them, then the sum.
    line >> a >> l >> reward >> word_sum >> printed;
    EXPECT_EQ(a + "-" + l, names[k]);
    EXPECT_EQ(action * 3 + location, k);
    // A sum rounded to three decimals is off by at most 0.0005, so 0.0006 allows for the rounding
    // and little else.
    EXPECT_NEAR(printed, sum, 0.0006) << said[static_cast<std::size_t>(k)];
    EXPECT_NE(said[static_cast<std::size_t>(k)].find("final distance "), std::string::npos);
    EXPECT_NE(said[static_cast<std::size_t>(k)].find(" touched "), std::string::npos);
    EXPECT_NE(said[static_cast<std::size_t>(k)].find(" moved "), std::string::npos);
  }

  // Ten frames of the onlooker's view in two rows; a distance per step.
  for (const char* name : names) {
    // imread gives an empty matrix for a file it cannot read instead of throwing, so the check for
    // empty has to come before the sizes mean anything.
    const cv::Mat strip = cv::imread(dir.file(std::string("replay/") + name + ".png"));
    ASSERT_FALSE(strip.empty()) << name;
    // Ten frames in two rows are five across: more than 2000 pixels wide, and taller than two rows
    // of 300 but short of a third.
    EXPECT_GT(strip.cols, 5 * 400);
    EXPECT_GT(strip.rows, 2 * 300);
    EXPECT_LT(strip.rows, 3 * 300);
  }
  EXPECT_FALSE(cv::imread(dir.file("replay/distance.png")).empty());
  const std::vector<std::string> table = lines_of(read_text(dir.file("replay/distance.txt")));
  ASSERT_EQ(table.size(), 101u);
  std::istringstream last(table.back());
  int step = 0;
  double d = 0.0, final_first = 0.0;
  // The last of the 101 lines starts with step 100; the column after it is the first episode's
  // distance, which must agree with the final distance printed for point-left.
  last >> step >> final_first;
  EXPECT_EQ(step, 100);
  // 15 is the length of "final distance " with its closing space, so the scan starts at the number
  // itself.
  std::sscanf(said[0].c_str() + said[0].find("final distance ") + 15, "%lf", &d);
  EXPECT_NEAR(d, final_first, 0.0006);

  // Through the robot's own camera the frames are the camera's pictures.
  const run_result camera = run_program(GROUNDLAB_REPLAY_BINARY, "--camera " + in_dir(dir), "");
  ASSERT_EQ(camera.status, 0) << camera.output;
  // The camera option may change the pictures but not the episodes: the printed lines must be the
  // same, word for word. This run replaces the onlooker's strips read above.
  EXPECT_EQ(lines_of(camera.output), said);
  const cv::Mat strip = cv::imread(dir.file("replay/point-left.png"));
  // Five camera frames come to between 1600 and 2000 pixels, and the onlooker's strip had to
  // exceed 2000, so the width alone tells which view was drawn.
  EXPECT_LT(strip.cols, 5 * 400);
  EXPECT_GT(strip.cols, 5 * 320);
}

TEST(GroundlabReplay, RefusesToStartWithoutWeights) {
  scratch_dir dir;
  const run_result r = run_program(GROUNDLAB_REPLAY_BINARY, in_dir(dir), "");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("no weights in \"./cacla/actor/\""), std::string::npos) << r.output;
  // The refusal has to come before the output directory is made. An option that is not accepted
  // ends with status 2 instead of 1, and the message quotes it.
  EXPECT_FALSE(fs::exists(dir.file("replay")));
  const run_result bad = run_program(GROUNDLAB_REPLAY_BINARY, "--film", "");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.output.find("\"--film\""), std::string::npos) << bad.output;
}

// Weights a user damaged are refused as keys l and m refuse them, in one
// line: never an abort, never "train with key l first".
TEST(GroundlabReplay, RefusesDamagedWeightsAsTheKeysDo) {
  const struct {
    const char* name;
    std::function<void(const scratch_dir&)> damage;
    const char* says;
  } cases[] = {
      {"a circle of links for the actor",
       [](const scratch_dir& d) {
         // A relative link target is looked up from the link's own directory, so a link named
         // actor that points to "actor" leads back to itself.
         fs::rename(d.file("cacla/actor"), d.file("cacla/a"));
         fs::create_symlink("actor", d.file("cacla/actor"));
       },
       "\"./cacla/actor/\" cannot be looked up: Too many levels of symbolic links"},
      {"a link to nothing for the critic",
       [](const scratch_dir& d) {
         fs::remove_all(d.file("cacla/critic"));
         fs::create_symlink("gone", d.file("cacla/critic"));
       },
       "\"./cacla/critic/\" is not a directory"},
      {"a plain file for the actor",
       [](const scratch_dir& d) {
         fs::remove_all(d.file("cacla/actor"));
         write_text(d.file("cacla/actor"), "x");
       },
       "\"./cacla/actor/\" is not a directory"},
      {"a circle of links for a weight file",
       [](const scratch_dir& d) {
         fs::remove(d.file("cacla/actor/W_0.txt"));
         fs::create_symlink("W_0.txt", d.file("cacla/actor/W_0.txt"));
       },
       nullptr},
  };
  // Each case damages a new directory with good weights, so what is refused is that one damage. A
  // null says means that no particular wording is required, just status 1 and no advice to train.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    save_fresh_weights(dir);
    c.damage(dir);
    const run_result r = run_program(GROUNDLAB_REPLAY_BINARY, in_dir(dir), "");
    EXPECT_EQ(r.status, 1) << r.output;
    if (c.says) EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("train with key l first"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir.file("replay/distance.png")));
  }
}

// The replay's pictures are one set: when one of them cannot be drawn or
// written, the replay fails in one line that says why, every picture of the
// last complete replay stays as it was, and its record lists none.
TEST(GroundlabReplay, AFailedReplayLeavesTheLastCompletePicturesAsTheyWere) {
  scratch_dir dir;
  save_fresh_weights(dir);
  ASSERT_EQ(run_program(GROUNDLAB_REPLAY_BINARY, in_dir(dir), "").status, 0);
  // Maps each file name to its full contents, so comparing two maps finds a changed byte, a lost
  // picture and a stray extra file alike. The log is left out of the comparison.
  const auto replay_files = [&] {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir.file("replay")))
      if (entry.path().filename() != "replay.log")
        files[entry.path().filename().string()] = read_text(entry.path().string());
    return files;
  };
  const std::map<std::string, std::string> before = replay_files();
  // Nine strips, distance.png and distance.txt make 11.
  ASSERT_EQ(before.size(), 11u);

  // gnuplot as the system may have it: one that draws nothing, one that fails.
  const auto fake_gnuplot = [&](const char* body) {
    // The script reads its whole input before acting, so the replay can finish writing to it
    // whatever the script does next. Its directory goes in front of the old PATH: the fake is
    // found first, and cat is still found. The returned text is the argument list for env, which
    // sets PATH and then starts the replay.
    fs::create_directories(dir.file("bin"));
    write_text(dir.file("bin/gnuplot"), std::string("#!/bin/sh\ncat > /dev/null\n") + body);
    fs::permissions(dir.file("bin/gnuplot"), fs::perms::owner_all);
    return "PATH=" + shell_quoted(dir.file("bin") + ":" + std::getenv("PATH")) + " " +
           shell_quoted(GROUNDLAB_REPLAY_BINARY) + " " + in_dir(dir);
  };
  const struct {
    const char* name;
    std::function<run_result()> run;
    const char* says;
  } cases[] = {
      {"a gnuplot that draws nothing",
       [&] { return run_program("/usr/bin/env", fake_gnuplot("exit 0\n"), ""); },
       "gnuplot gave no complete picture for replay/distance.png; no picture was replaced"},
      {"a gnuplot that fails",
       [&] { return run_program("/usr/bin/env", fake_gnuplot("echo 'no such terminal' >&2\nexit 1\n"), ""); },
       "gnuplot failed to draw replay/distance.png (exit 1): no such terminal; no picture was replaced"},
      {"a disk that fills",
       [&] {
         // The limit needs a named object: it lasts until the lambda returns, by which time the
         // replay has ended.
         const file_size_limit full(64 * 1024);
         return run_program(GROUNDLAB_REPLAY_BINARY, in_dir(dir), "");
       },
       "cannot write \"replay/point-left.png\": File too large; no picture was replaced"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const run_result r = c.run();
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(std::string("groundlab-replay: ") + c.says), std::string::npos) << r.output;
    // The cases share one directory, so the pictures must outlast every failure in turn, not just
    // the first.
    EXPECT_EQ(replay_files(), before);
    const std::vector<json> records = records_in(dir.file("results.jsonl"));
    // back() on an empty vector is undefined, hence the fatal check. The last record is the one of
    // the run just made.
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back()["status"], 1);
    EXPECT_EQ(records.back()["figures"]["pictures"], json::array());
  }
}

}  // namespace
