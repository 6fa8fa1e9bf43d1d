// --learner FILE on groundlab and groundlab-replay: a bad file stops the
// program before it runs anything; the learner's keys record and store
// their settings and refuse a file that contradicts the stored ones.
#include "nets/mlp.h"
#include "numerics/matrix_file.h"
#include "numerics/weight_files.h"
#include "rl/cacla_setting_fields.h"
#include "rl/cacla_settings.h"
#include "tests/robot_fixture.h"
#include "tests/test_support.h"
#include "tests/support/records_in.h"
#include "tests/support/shell_quoted.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <sstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Runs each of the nine files through four ways of starting: keys on the input, a single
// experiment, the pipeline and the replay program. All 36 runs must fail alike.
TEST(learner_option, ABadFileStopsEveryProgramWithStatusTwoAndOneLineBeforeAnythingRuns) {
  scratch_dir dir;
  write_text(dir.file("bad.json"), R"({"gamma": 0.5, "critic_hidden": "20"})");
  write_text(dir.file("broken.json"), R"({"gamma": )");
  write_text(dir.file("twice.json"), R"({"gamma": 0.5, "gamma": 0.25})");
  // The NUL sits between two objects. A reader that treats the content as a C string would stop
  // there and see only the first, complete object, so the refusal shows that the bytes behind it
  // count too.
  write_text(dir.file("after.json"), std::string(R"({"gamma": 0.5})") + '\0' + R"({"gamma": 2, "bogus": 1})");
  // Well-formed JSON, but beyond the largest double, which is about 1.8e308.
  write_text(dir.file("huge.json"), R"({"gamma": 1e309})");
  // 200000 nested arrays: a parser that recurses once per level could run out of stack here
  // instead of reporting an error.
  write_text(dir.file("deep.json"), R"({"gamma": )" + std::string(200000, '[') + std::string(200000, ']') + "}");
  fs::create_directory(dir.file("folder.json"));
  // Nothing ever writes to this FIFO, so a program that simply opened it for reading would wait
  // forever and hang the test.
  ASSERT_EQ(mkfifo(dir.file("fifo.json").c_str(), 0644), 0);
  const std::string work = " --workdir " + shell_quoted(dir.path().string());
  struct {
    const char* file;
    const char* field;  // named in the line; nullptr: no field
  } files[] = {{"bad.json", "critic_hidden"}, {"broken.json", nullptr},  {"absent.json", nullptr},
               {"twice.json", "gamma"},       {"after.json", nullptr},   {"huge.json", nullptr},
               {"deep.json", nullptr},        {"folder.json", nullptr},  {"fifo.json", nullptr}};
  for (const auto& f : files) {
    const std::string learner = " --learner " + shell_quoted(dir.file(f.file));
    const run_result runs[] = {
        run_groundlab("--seed 1 --no-windows" + learner + work, "lmhq"),
        run_groundlab("--seed 1 --no-windows" + learner + work + " run cacla-train", ""),
        run_groundlab("--seed 1 --no-windows" + learner + work + " run --pipeline --cacla-runs 1", ""),
        run_program(GROUNDLAB_REPLAY_BINARY, learner + work, ""),
    };
    for (const run_result& r : runs) {
      EXPECT_EQ(r.status, 2) << f.file << "\n" << r.output.substr(0, 400);
      EXPECT_EQ(count_of(r.output, "\n"), 1) << r.output.substr(0, 400);
      // Keeps the message from quoting the file's content, which for deep.json is more than 400000
      // characters.
      EXPECT_LT(r.output.size(), 300u) << f.file;
      EXPECT_NE(r.output.find(dir.file(f.file) + ": "), std::string::npos) << r.output;
      if (f.field) {
        EXPECT_NE(r.output.find(std::string("\"") + f.field + "\""), std::string::npos) << r.output;
      }
    }
  }
  // Nothing ran: no record, no workspace, no weights.
  for (const char* left : {"results.jsonl", "cacla", "m2", "logs"}) EXPECT_FALSE(fs::exists(dir.file(left))) << left;
}

TEST(learner_option, TheKeysRecordAndStoreTheirSettingsAndRefuseAContradictingFile) {
  scratch_dir dir;
  // Sets three fields away from what the later checks could find by chance: the update rule,
  // episodes of at most two steps and 9 hidden units in the actor.
  write_text(dir.file("short.json"), R"({"actor_update": "td-error", "episode_steps": 2, "actor_hidden": 9})");
  write_text(dir.file("wider.json"), R"({"actor_hidden": 10})");
  const std::string work = " --seed 5 --no-windows --world builtin --workdir " + shell_quoted(dir.path().string());
  const run_result l = run_groundlab("--learner " + shell_quoted(dir.file("short.json")) + work + " run cacla-train", "");
  ASSERT_EQ(l.status, 0) << l.output;

  // The settings went beside the weights, in full (fields added later only
  // when set).
  const json stored = json::parse(read_text(dir.file("cacla/settings.json")));
  // The expected size is counted from the field table, so a new field needs no change here. The
  // sum fits only because the three fields set above are among those written at their default; a
  // field left out at its default, such as push_exploration_probability, must be absent.
  std::size_t written = 0;
  for (const cacla_setting_field& field : cacla_setting_fields()) written += field.written_at_default ? 1 : 0;
  EXPECT_EQ(stored.size(), written);
  EXPECT_FALSE(stored.contains("push_exploration_probability"));
  EXPECT_EQ(stored.at("actor_update"), "td-error");
  EXPECT_EQ(stored.at("actor_hidden"), 9);
  EXPECT_EQ(stored.at("gamma"), 0.0);
  std::vector<json> records = records_in(dir.file("results.jsonl"));
  ASSERT_EQ(records.size(), 1u);
  const json& f = records[0].at("figures");
  // The record and the file beside the weights must hold the same settings, so a result can be
  // traced to them from either side.
  EXPECT_EQ(f.at("learner"), stored);
  // Every recorded episode with its number of learning steps.
  ASSERT_EQ(f.at("episode_steps").size(), 300u);
  ASSERT_EQ(f.at("episode_rewards").size(), 300u);
  // With 300 episodes of one or two steps, the total lies between 300 and 600 and must equal the
  // count of logged steps.
  long long steps = 0;
  for (const json& n : f.at("episode_steps")) {
    EXPECT_GE(n.get<int>(), 1);
    EXPECT_LE(n.get<int>(), 2);
    steps += n.get<int>();
  }
  EXPECT_EQ(f.at("logged_steps").get<long long>(), steps);

  // m and h without a file use the stored settings.
  const run_result m = run_groundlab(work, "mhq");
  ASSERT_EQ(m.status, 0) << m.output;
  records = records_in(dir.file("results.jsonl"));
  // One record from the training run plus one each for m and h; q adds none. Indexes 1 and 2 are
  // therefore the two new ones.
  ASSERT_EQ(records.size(), 3u);
  for (int i : {1, 2}) EXPECT_EQ(records[i].at("figures").at("learner"), stored) << i;
  EXPECT_TRUE(read_matrix(dir.file("lang/lang_hidden_3_randstart.txt"), 9, 900));  // 9 hidden units, bias included

  // A file that changes the networks' shape is refused by every learner key
  // and by groundlab-replay; the weights and files stay as they were.
  const std::string weights = read_text(dir.file("cacla/actor/W_0.txt"));
  const std::string rewards = read_text(dir.file("m2/reward.txt"));
  const std::string wider = "--learner " + shell_quoted(dir.file("wider.json"));
  const run_result refused = run_groundlab(wider + work, "lmhq");
  // The file is valid in itself, so the program starts, refuses each key in turn and still quits
  // normally. The failure shows in the three error lines and in each record's status, not in the
  // exit status.
  EXPECT_EQ(refused.status, 0);
  EXPECT_EQ(count_of(refused.output, "ERROR: " + dir.file("wider.json") + ": learner setting \"actor_hidden\" is 10 "
                                                                        "but the weights in ./cacla/ were trained with 9"),
            3)
      << refused.output;
  records = records_in(dir.file("results.jsonl"));
  // Three earlier records plus one for each refused key, l, m and h.
  ASSERT_EQ(records.size(), 6u);
  for (int i : {3, 4, 5}) {
    EXPECT_EQ(records[i].at("status"), 1) << i;
    EXPECT_FALSE(records[i].at("figures").contains("learner")) << i;
  }
  EXPECT_EQ(read_text(dir.file("cacla/actor/W_0.txt")), weights);
  EXPECT_EQ(read_text(dir.file("m2/reward.txt")), rewards);
  // The replay program has no keys to refuse one by one, so the same contradiction ends it with
  // status 2 and a single line, before it creates its output folder.
  const run_result replay = run_program(GROUNDLAB_REPLAY_BINARY, wider + " --workdir " + shell_quoted(dir.path().string()), "");
  EXPECT_EQ(replay.status, 2);
  EXPECT_EQ(count_of(replay.output, "\n"), 1) << replay.output;
  EXPECT_NE(replay.output.find("\"actor_hidden\""), std::string::npos) << replay.output;
  EXPECT_FALSE(fs::exists(dir.file("replay")));
}

// Weights trained for other networks than the stored settings describe
// (the settings file removed or edited after training), and a settings file
// that is no regular file: every reader of ./cacla/ refuses them in one
// line, writes nothing, and its record says it failed.
TEST(learner_option, EveryReaderRefusesWeightsThatTheStoredSettingsDoNotDescribe) {
  // Writes actor and critic weights for 12 inputs without training. Only the shapes matter to the
  // cases below: W_0 holds hidden x 12 numbers, 480 for 40 hidden units.
  const auto save = [](const scratch_dir& dir, int actor_hidden, int critic_hidden) {
    random_source random;
    save_weights(dir.file("cacla/actor/"),
                 mlp(random, layer_sizes_vector(12, actor_hidden, 4), std::make_unique<activ_function_tanh>(), false).weights);
    save_weights(dir.file("cacla/critic/"),
                 mlp(random, layer_sizes_vector(12, critic_hidden, 1), std::make_unique<activ_function_tanh>(), false).weights);
  };
  // Writes a complete settings file from the defaults plus the overrides, so the file is valid and
  // only its agreement with the weights is broken. The lambda must return nothing, since
  // ASSERT_TRUE leaves it with a bare return.
  const auto store = [](const scratch_dir& dir, const char* overrides) {
    cacla_settings s;
    std::string error;
    ASSERT_TRUE(cacla_settings_apply(json::parse(overrides), s, error)) << error;
    write_text(dir.file("cacla/settings.json"), cacla_settings_to_json(s).dump(2) + "\n");
  };
  // The expected texts follow from the shapes. Weights saved with 40 actor units hold 40 x 12 =
  // 480 numbers, where settings of 10 ask for 120. With the settings file removed the default of
  // 40 applies, so 50 x 12 = 600 numbers meet a need for 480.
  const struct {
    const char* name;
    std::function<void(const scratch_dir&)> make;
    const char* says;
  } cases[] = {
      {"settings edited to actor_hidden 10",
       [&](const scratch_dir& d) { save(d, 40, 20); store(d, R"({"actor_hidden": 10})"); },
       "\"./cacla/actor/W_0.txt\" holds 480 numbers; a 10 x 12 matrix needs 120"},
      {"settings edited to critic_hidden 5",
       [&](const scratch_dir& d) { save(d, 40, 20); store(d, R"({"critic_hidden": 5})"); },
       "\"./cacla/critic/W_0.txt\" holds 240 numbers; a 5 x 12 matrix needs 60"},
      {"settings removed after training with actor_hidden 50", [&](const scratch_dir& d) { save(d, 50, 20); },
       "\"./cacla/actor/W_0.txt\" holds 600 numbers; a 40 x 12 matrix needs 480"},
      {"a directory at settings.json",
       [&](const scratch_dir& d) { save(d, 40, 20); fs::create_directory(d.file("cacla/settings.json")); },
       "./cacla/settings.json: cannot be read (it is a directory)"},
      {"a FIFO at settings.json",
       [&](const scratch_dir& d) {
         save(d, 40, 20);
         // As with the FIFO given to --learner, a plain open for reading would block, so the
         // file's kind has to be found out before it is read.
         ASSERT_EQ(mkfifo(d.file("cacla/settings.json").c_str(), 0644), 0);
       },
       "./cacla/settings.json: cannot be read (it is not a regular file)"},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    c.make(dir);
    // All four weight files joined into one string, so a single comparison at the end shows
    // whether any of them changed.
    std::string weights;
    for (const char* f : {"cacla/actor/W_0.txt", "cacla/actor/W_1.txt", "cacla/critic/W_0.txt", "cacla/critic/W_1.txt"})
      weights += read_text(dir.file(f));
    const std::string work = " --workdir " + shell_quoted(dir.path().string());
    const run_result keys = run_groundlab("--seed 5 --no-windows --world builtin" + work, "lmhq");
    // Once for each of l, m and h: training is refused as well, rather than replacing weights that
    // do not fit.
    EXPECT_EQ(count_of(keys.output, c.says), 3) << c.name << "\n" << keys.output;
    const run_result replay = run_program(GROUNDLAB_REPLAY_BINARY, work, "");
    EXPECT_NE(replay.status, 0) << c.name;
    EXPECT_EQ(count_of(replay.output, "\n"), 1) << c.name << "\n" << replay.output;
    EXPECT_EQ(count_of(replay.output, c.says), 1) << c.name << "\n" << replay.output;

    const std::vector<json> records = records_in(dir.file("results.jsonl"));
    // Three from the keys and one from the replay program, which records its failure too.
    ASSERT_EQ(records.size(), 4u) << c.name;
    for (const json& r : records) EXPECT_NE(r.at("status"), 0) << c.name << " " << r.at("experiment");
    std::string after;
    for (const char* f : {"cacla/actor/W_0.txt", "cacla/actor/W_1.txt", "cacla/critic/W_0.txt", "cacla/critic/W_1.txt"})
      after += read_text(dir.file(f));
    EXPECT_EQ(after, weights) << c.name;
    // Checks the outputs of the keys and of the replay, so a reader that wrote something before it
    // noticed the mismatch would be caught here.
    for (const char* output : {"m2/reward.txt", "m2/rewardc.txt", "critic_input.txt", "lang", "replay"})
      EXPECT_FALSE(fs::exists(dir.file(output))) << c.name << " " << output;
  }
}

}  // namespace
