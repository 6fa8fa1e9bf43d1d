/*
 * Checks how learner settings travel between JSON, the settings struct and the disk. JSON
 * overrides are applied to a struct that starts at the defaults, and the struct is written back to
 * JSON, which is also how the tests compare two sets of settings. The file cases go through a
 * loader that puts the file's name before the complaint. The last group saves weights first, then
 * asks for the effective settings of a later run: those stored beside the weights, with the
 * caller's overrides laid on top. A refusal is expected to come as one line of text and, where the
 * struct is compared afterwards, to leave it unchanged.
 */
#include "rl/cacla_setting_fields.h"
#include "rl/cacla_settings.h"
#include "rl/cacla_stored_settings.h"
#include "rl/cacla_weights.h"
#include "tests/cacla_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace {

using json = nlohmann::json;

// Each row is applied to fresh defaults, so rows do not affect one another and their order is
// free. A row that should fail names the field expected in the error, and the limits are tested in
// pairs: 10000 hidden units pass, 10001 do not.
TEST(cacla_settings, EveryFieldParsesAndABadOneIsRefusedInOneLineNamingIt) {
  struct {
    const char* text;
    const char* field;  // named in the error; nullptr: accepted
  } cases[] = {
      {R"({"actor_update": "td-error", "actor_target": "step-reached", "state": "joints+hand-to-target",
           "exploration": "gaussian", "exploration_probability": 1, "exploration_width_scale": 3,
           "exploration_sigma": 0.2, "gamma": 0.9, "actor_rate": 0.005, "critic_rate": 0.1,
           "action_scale": 0.5, "actor_hidden": 8, "critic_hidden": 9, "contact_cost": -0.25,
           "wrong_contact_cost": 0, "episode_steps": 150, "touch_reward": "contact-reaches",
           "min_step": 0.05, "push_disturb_cost": 0.3})", nullptr},
      {R"({})", nullptr},
      {R"({"actor_updates": "td-error"})", "actor_updates"},         // unknown field
      {R"({"actor_update": "td"})", "actor_update"},                 // unknown choice
      {R"({"state": 12})", "state"},                                 // wrong type
      {R"({"exploration": "Gaussian"})", "exploration"},
      {R"({"exploration_probability": 1.5})", "exploration_probability"},  // out of range
      {R"({"exploration_probability": "0.4"})", "exploration_probability"},
      {R"({"exploration_sigma": -0.1})", "exploration_sigma"},
      {R"({"gamma": 1})", "gamma"},
      {R"({"gamma": true})", "gamma"},
      {R"({"actor_rate": null})", "actor_rate"},
      {R"({"action_scale": 0})", "action_scale"},
      {R"({"actor_hidden": 0})", "actor_hidden"},
      {R"({"critic_hidden": 20.5})", "critic_hidden"},
      {R"({"contact_cost": [0.3]})", "contact_cost"},
      {R"({"episode_steps": -75})", "episode_steps"},
      {R"({"touch_reward": "surface"})", "touch_reward"},
      {R"({"min_step": 3})", "min_step"},
      {R"({"gamma": 0.5, "episode_steps": 0})", "episode_steps"},  // one bad field spoils the whole
      // Every upper limit: the largest value taken, the next refused; and the
      // fields not refused above.
      {R"({"actor_hidden": 10000, "critic_hidden": 10000, "episode_steps": 100000, "actor_rate": 10,
           "critic_rate": 10, "exploration_width_scale": 100, "exploration_sigma": 10, "action_scale": 2,
           "min_step": 2})", nullptr},
      {R"({"actor_hidden": 10001})", "actor_hidden"},
      {R"({"critic_hidden": 10001})", "critic_hidden"},
      {R"({"episode_steps": 100001})", "episode_steps"},
      {R"({"actor_rate": 10.001})", "actor_rate"},
      {R"({"critic_rate": 10.5})", "critic_rate"},
      {R"({"critic_rate": -0.01})", "critic_rate"},
      {R"({"exploration_width_scale": 100.5})", "exploration_width_scale"},
      {R"({"exploration_width_scale": -1})", "exploration_width_scale"},
      {R"({"exploration_sigma": 10.5})", "exploration_sigma"},
      {R"({"action_scale": 2.01})", "action_scale"},
      {R"({"min_step": 2.01})", "min_step"},
      {R"({"wrong_contact_cost": "0.5"})", "wrong_contact_cost"},
      {R"({"push_disturb_cost": -0.1})", "push_disturb_cost"},
      {R"({"push_exploration_probability": null})", nullptr},
      {R"({"push_exploration_probability": 1.5})", "push_exploration_probability"},
      {R"({"push_exploration_probability": "0.6"})", "push_exploration_probability"},
      {R"({"point_exploration_width_scale": null})", nullptr},
      {R"({"point_exploration_width_scale": -0.5})", "point_exploration_width_scale"},
      {R"({"point_min_step": 0})", nullptr},
      {R"({"point_min_step": 2.5})", "point_min_step"},
      {R"({"actor_target": "step-made"})", "actor_target"},
      {R"({"touch_goal": "side"})", "touch_goal"},
      {R"({"touch_wrist_prosup": -90, "touch_wrist_pitch": -15, "touch_wrist_yaw": 40})", nullptr},
      {R"({"touch_wrist_prosup": 91})", "touch_wrist_prosup"},
      {R"({"touch_wrist_pitch": 5})", "touch_wrist_pitch"},
      {R"({"touch_wrist_yaw": -21})", "touch_wrist_yaw"},
  };
  for (const auto& c : cases) {
    cacla_settings s;
    // Taken before the call so that a partial application shows. In the row with gamma 0.5 and
    // episode_steps 0, gamma is valid by itself, yet it must still read 0.0 afterwards.
    const json before = cacla_settings_to_json(s);
    std::string error;
    const bool ok = cacla_settings_apply(json::parse(c.text), s, error);
    // Accepted rows are checked for acceptance only; whether the values arrive is left to the
    // round-trip test.
    if (!c.field) {
      EXPECT_TRUE(ok) << c.text << ": " << error;
      continue;
    }
    EXPECT_FALSE(ok) << c.text;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    // The quotes are part of the search, so a longer name cannot pass for a shorter one:
    // "exploration_sigma" in an error does not satisfy a row that expects "exploration".
    EXPECT_NE(error.find(std::string("\"") + c.field + "\""), std::string::npos) << error;
    EXPECT_EQ(cacla_settings_to_json(s), before) << c.text;  // nothing applied
  }
  cacla_settings s;
  std::string error;
  // With an array at the top there is no field to name, so the error has to say which kind of
  // document was expected.
  EXPECT_FALSE(cacla_settings_apply(json::array({1}), s, error));
  EXPECT_NE(error.find("JSON object"), std::string::npos) << error;
}

TEST(cacla_settings, AllFieldsSurviveTheRoundTripThroughJson) {
  cacla_settings s;
  std::string error;
  // The values differ from the defaults, because a field lost on the way back would return to its
  // default and go unnoticed if that were the value given here.
  ASSERT_TRUE(cacla_settings_apply(json::parse(R"({"actor_update": "td-error", "state": "joints+hand-to-target",
      "exploration": "gaussian", "gamma": 0.25, "action_scale": 0.125, "actor_hidden": 3, "episode_steps": 9,
      "contact_cost": -1, "touch_reward": "contact-reaches", "min_step": 0.5, "exploration_width_offset": 0.15,
      "touch_contact": "ends-episode", "push_disturb_cost": 0.25, "push_exploration_probability": 0.75,
      "point_exploration_width_scale": 0.5,
      "point_min_step": 0.25, "touch_distance": "index-fingertip", "touch_goal": "top", "touch_wrist_prosup": -90,
      "touch_wrist_pitch": -15, "touch_wrist_yaw": 40})"), s,
      error)) << error;
  const json written = cacla_settings_to_json(s);
  // The defaults write 20 keys, and the nine fields that are left out at their defaults are all
  // set above, which gives 29. The count is needed because a field the writer forgot would be
  // missing from both sides of the comparison below.
  EXPECT_EQ(written.size(), 29u);
  cacla_settings back;
  ASSERT_TRUE(cacla_settings_apply(written, back, error)) << error;
  EXPECT_EQ(cacla_settings_to_json(back), written);
  // The plain state has 12 values: four joints, three for the location, three for the action, the
  // touch reading and the bias. The hand-to-target encoding adds three offsets, making 15.
  EXPECT_EQ(back.state_size(), 15);
  EXPECT_EQ(cacla_settings{}.state_size(), 12);
}

// The defaults as every settings.json written with them holds them: a
// change here changes what older workspaces mean. A field added later
// (push_disturb_cost, push_exploration_probability,
// point_exploration_width_scale, point_min_step) is written only away from
// its default.
TEST(cacla_settings, TheDefaultsAreTheLearnerAsItHasAlwaysRun) {
  // The comparison is of text, so it also fixes the key order and the number format: a gamma
  // written as 0 instead of 0.0 fails. The touch_distance, touch_goal and touch_wrist fields are
  // likewise absent while they hold their defaults.
  EXPECT_EQ(cacla_settings_to_json(cacla_settings{}).dump(2), R"({
  "action_scale": 0.300025,
  "actor_hidden": 40,
  "actor_rate": 0.0005,
  "actor_target": "step-commanded",
  "actor_update": "critic-rise",
  "contact_cost": 0.3,
  "critic_hidden": 20,
  "critic_rate": 0.01,
  "episode_steps": 75,
  "exploration": "replace",
  "exploration_probability": 0.4,
  "exploration_sigma": 0.05,
  "exploration_width_offset": 0.1,
  "exploration_width_scale": 1.0,
  "gamma": 0.0,
  "min_step": 0.0,
  "state": "joints",
  "touch_contact": "moves-on",
  "touch_reward": "distance",
  "wrong_contact_cost": 0.5
})");
}

// The documented table of the settings is the table of fields itself.
TEST(cacla_settings, TheDocsHoldTheTableOfFields) {
  // One line for each field, plus two for the table's heading and separator. A line break inside a
  // field's description would upset this count.
  const std::string table = cacla_setting_fields_markdown();
  EXPECT_EQ(static_cast<std::size_t>(count_of(table, "\n")), cacla_setting_fields().size() + 2);
  // The table must appear in the document character for character, starting on a line of its own,
  // so a change to a field has to be copied there too. The failure message prints the text to
  // paste.
  EXPECT_NE(read_text(std::string(GROUNDLAB_SOURCE_DIR) + "/docs/learner.md").find("\n" + table + "\n"), std::string::npos)
      << "docs/learner.md must hold the learner settings' table as the fields give it:\n"
      << table;
}

TEST(cacla_settings, AFileIsNamedInEveryRefusal) {
  scratch_dir dir;
  working_dir here(dir.path());
  std::filesystem::create_directory("folder.json");
  // Opening a FIFO for reading blocks while it has no writer, and this one has none. A loader that
  // opened the file before looking at its type would hang here instead of failing.
  ASSERT_EQ(mkfifo("fifo.json", 0644), 0);
  const struct {
    const char* name;
    // A std::string and not a C string, since after.json holds a NUL byte that would cut a C
    // string short. Its first document fills bytes 0 to 13, so the surplus is reported from byte
    // 14.
    std::string text;  // empty: the file is made above, or absent
    const char* says;
  } cases[] = {
      {"absent.json", "", "absent.json: cannot be read; expected a JSON object"},
      {"folder.json", "", "folder.json: cannot be read (it is a directory); expected a JSON object"},
      {"fifo.json", "", "fifo.json: cannot be read (it is not a regular file); expected a JSON object"},
      {"broken.json", "{\"gamma\": ", "not valid JSON"},
      {"list.json", "[]", "JSON object"},
      {"field.json", "{\"gama\": 0.5}", "\"gama\": unknown field"},
      {"twice.json", "{\"gamma\": 0.5, \"gamma\": 0.25}", "twice.json: learner setting \"gamma\" is given twice"},
      {"after.json", std::string("{\"gamma\": 0.5}") + '\0' + "{\"gamma\": 2, \"bogus\": 1}",
       "after.json: content after the JSON document (from byte 14)"},
      {"huge.json", "{\"gamma\": 1e309}", "huge.json: the number 1e309 is out of range"},
      {"deep.json", "{\"gamma\": " + std::string(200000, '[') + std::string(200000, ']') + "}",
       "deep.json: nested deeper than 64 levels"},
  };
  for (const auto& c : cases) {
    if (!c.text.empty()) write_text(c.name, c.text);
    cacla_settings s;
    std::string error;
    EXPECT_FALSE(cacla_settings_load(c.name, s, error)) << c.name;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(error.rfind(std::string(c.name) + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    // The nested file is over 400000 bytes long, so this bound fails if the message quotes the
    // content in full.
    EXPECT_LT(error.size(), 200u) << c.name;
    EXPECT_EQ(cacla_settings_to_json(s), cacla_settings_to_json(cacla_settings{})) << c.name;
  }
  write_text("good.json", "{\"gamma\": 0.5}");
  json overrides;
  std::string error;
  // Reading gives back only the keys the file contains. That matters when they are laid over
  // stored settings: keys filled in with defaults would overwrite stored values the file does not
  // mention.
  ASSERT_TRUE(cacla_settings_read("good.json", overrides, error)) << error;
  EXPECT_EQ(overrides, json({{"gamma", 0.5}}));  // as written, not filled up
}

// A value or a name of any length is quoted by its start and its length.
TEST(cacla_settings, ALongValueIsQuotedByItsStartAndLength) {
  const std::string long_text(1000000, 'x');
  const struct {
    json overrides;
    // The expected start of the message, which stops inside the quoted text because where the
    // quote is cut is not fixed here.
    const char* says;
  } cases[] = {
      {{{"gamma", long_text}}, "learner setting \"gamma\": expected a number from 0 to below 1, got \"xxx"},
      {{{long_text, 1}}, "learner setting \"xxx"},
      {{{"contact_cost", json::array({long_text})}}, "learner setting \"contact_cost\": expected a finite number, got [\"xxx"},
      {json::array({long_text}), "expected a JSON object of learner settings, got [\"xxx"},
  };
  for (const auto& c : cases) {
    cacla_settings s;
    std::string error;
    EXPECT_FALSE(cacla_settings_apply(c.overrides, s, error));
    EXPECT_EQ(error.rfind(c.says, 0), 0u) << error.substr(0, 300);
    EXPECT_LT(error.size(), 200u) << error.substr(0, 300);
    // Matching only the first digits allows for the punctuation of the dumped JSON: the text alone
    // is 1000000 bytes, with its quotes 1000002, and inside an array 1000004.
    EXPECT_NE(error.find("(100000"), std::string::npos) << error.substr(0, 300);  // the length, in bytes
  }
}

TEST(cacla_settings, OnlyTheFieldsThatFixWhatTheWeightsMeanConflict) {
  struct {
    const char* change;
    // The name of the conflicting field, or an empty string when the weights can be used with the
    // new settings.
    const char* conflict;
  } cases[] = {
      {R"({"state": "joints+hand-to-target"})", "state"}, {R"({"actor_hidden": 41})", "actor_hidden"},
      {R"({"critic_hidden": 19})", "critic_hidden"},      {R"({"action_scale": 0.3})", "action_scale"},
      {R"({"gamma": 0.5, "actor_update": "td-error", "episode_steps": 10, "contact_cost": 0, "min_step": 0.1})", ""},
  };
  for (const auto& c : cases) {
    cacla_settings wanted;
    std::string error;
    ASSERT_TRUE(cacla_settings_apply(json::parse(c.change), wanted, error));
    // The state and the hidden sizes change the shape of the networks. The action scale does not,
    // but it sets how large a step an actor output stands for, so 0.3 against the default 0.300025
    // already conflicts. The last row changes only how learning proceeds.
    EXPECT_EQ(cacla_settings_weights_conflict(cacla_settings{}, wanted), c.conflict) << c.change;
  }
}

// The settings stored beside the weights by a training save, and the
// settings of later runs made from them.
class cacla_stored : public cacla_test_base {
 protected:
  bool effective(const char* overrides, cacla_settings& s, std::string& error) {
    // A null pointer becomes a JSON null, meaning that no overrides were given. The name mine.json
    // only labels errors; the overrides are passed already parsed.
    return cacla_settings_effective(overrides ? json::parse(overrides) : json(), "mine.json", s, error);
  }
};

TEST_F(cacla_stored, TheSaveStoresTheSettingsWithTheWeightsAndLaterRunsUseThem) {
  // Both values differ from the defaults, so finding them again later proves that they came from
  // the saved file.
  learner->settings.gamma = 0.5;
  learner->settings.actor_update = cacla_settings::actor_update_rule::td_error;
  ASSERT_TRUE(cacla_weights_save(*learner));
  EXPECT_TRUE(std::filesystem::exists(cacla_settings_file));
  // A completed save leaves no journal behind.
  EXPECT_FALSE(std::filesystem::exists(cacla_weights_journal));

  cacla_settings s;
  std::string error;
  ASSERT_TRUE(effective(nullptr, s, error)) << error;
  EXPECT_EQ(cacla_settings_to_json(s), cacla_settings_to_json(learner->settings));
  // A file's fields apply over the stored ones; those it leaves out stay.
  ASSERT_TRUE(effective(R"({"gamma": 0.25, "actor_hidden": 40})", s, error)) << error;
  // The overrides also name actor_hidden, which fixes the networks' shape, but 40 is the stored
  // value, so there is no conflict.
  EXPECT_EQ(s.gamma, 0.25);
  // The default rule is critic-rise, so this one can only have come from the stored settings.
  EXPECT_EQ(s.actor_update, cacla_settings::actor_update_rule::td_error);

  // A field that changes what the weights mean is refused, naming the file.
  for (const char* conflict : {R"({"state": "joints+hand-to-target"})", R"({"critic_hidden": 5})"}) {
    // The copy holds gamma 0.25 while the file beside the weights holds 0.5, so a refusal that
    // first loaded the stored settings into it would show in the last comparison.
    cacla_settings kept = s;
    EXPECT_FALSE(effective(conflict, kept, error));
    EXPECT_EQ(error.rfind("mine.json: learner setting \"", 0), 0u) << error;
    EXPECT_NE(error.find("does not start"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(cacla_settings_to_json(kept), cacla_settings_to_json(s));
  }
}

TEST_F(cacla_stored, WeightsWithoutSettingsWereTrainedWithTheDefaults) {
  ASSERT_TRUE(cacla_weights_save(*learner));
  // Leaves the weights in place without a record of how they were trained.
  std::filesystem::remove(cacla_settings_file);
  cacla_settings s;
  std::string error;
  ASSERT_TRUE(effective(nullptr, s, error));
  EXPECT_EQ(cacla_settings_to_json(s), cacla_settings_to_json(cacla_settings{}));
  // The defaults stand in for the missing record and are as binding as a stored file: they mean 40
  // hidden units, so asking for 10 is refused.
  EXPECT_FALSE(effective(R"({"actor_hidden": 10})", s, error));
  EXPECT_NE(error.find("\"actor_hidden\""), std::string::npos) << error;
}

TEST_F(cacla_stored, WithoutWeightsAnyShapeGoesAndALeftoverSettingsFileIsIgnored) {
  // No save has run in this test, so the directory is made by hand and holds settings but no
  // weights.
  std::filesystem::create_directories("cacla");
  write_text(cacla_settings_file, R"({"state": "joints+hand-to-target", "gamma": 0.5})");
  cacla_settings s;
  std::string error;
  ASSERT_TRUE(effective(R"({"actor_hidden": 10})", s, error)) << error;
  // The same override that is refused when weights exist passes here, since there is nothing for
  // it to contradict.
  EXPECT_EQ(s.actor_hidden, 10);
  // The state and gamma are back at their defaults, not at the leftover file's values.
  EXPECT_EQ(s.state, cacla_settings::state_encoding::joints);
  EXPECT_EQ(s.gamma, 0.0);
}

// Refused from its status, what is not a regular file can neither stall the
// run (a FIFO) nor end it with an exception (a directory).
TEST_F(cacla_stored, ADamagedSettingsFileBesideTheWeightsStopsTheRun) {
  // The weights must exist first, because without them a settings file is ignored and the damage
  // would go unnoticed.
  ASSERT_TRUE(cacla_weights_save(*learner));
  const std::string file = cacla_settings_file;
  const struct {
    // A function and not a text, since some cases replace the file with a directory, a FIFO or a
    // link.
    std::function<void()> damage;
    std::string says;
  } cases[] = {
      {[] { write_text(cacla_settings_file, R"({"gamma": 2})"); }, file + ": learner setting \"gamma\""},
      {[] { write_text(cacla_settings_file, R"({"gamma": 0.5, "gamma": 0.25})"); },
       file + ": learner setting \"gamma\" is given twice"},
      {[] { std::filesystem::create_directory(cacla_settings_file); },
       file + ": cannot be read (it is a directory)"},
      {[] { ASSERT_EQ(mkfifo(cacla_settings_file, 0644), 0); }, file + ": cannot be read (it is not a regular file)"},
      // A link to nothing is no file that was never written: the weights'
      // settings are lost, and the defaults would be a silent guess.
      {[] { std::filesystem::create_symlink("missing.json", cacla_settings_file); }, file + ": cannot be read"},
      {[] { std::filesystem::create_symlink("settings.json", cacla_settings_file); }, file + ": cannot be read"},
  };
  for (const auto& c : cases) {
    // Clears what the save or the previous case left. It must come before the damage, as creating
    // a FIFO or a link fails where something already exists. A link is removed itself, not
    // followed.
    std::filesystem::remove_all(cacla_settings_file);
    c.damage();
    cacla_settings s;
    std::string error;
    EXPECT_FALSE(effective(nullptr, s, error));
    EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
    // The error also states the consequence, so the user learns that the run was not continued
    // with defaults.
    EXPECT_NE(error.find("the run does not start"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

}  // namespace
