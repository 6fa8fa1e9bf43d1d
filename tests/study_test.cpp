// Studies: the study file, the statistics, a task's records and the summary
// written from them, and the command's refusals. The engines running real
// pipelines are in sweep_engines_test.cpp.
#include "rl/cacla_settings.h"
#include "study/study_dir.h"
#include "study/study_file.h"
#include "study/study_statistics.h"
#include "study/study_summary.h"
#include "study/engines/slurm_engine.h"
#include "study/task_record.h"
#include "study/task_results.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>

namespace {
namespace fs = std::filesystem;
using json = nlohmann::json;

const char* const good_study = R"({"name": "s", "seeds": [3, 1], "pipeline": {"cacla_runs": 2, "query": "box"},
  "variants": {"written": {}, "td": {"actor_update": "td-error"}, "a-wide": {"gamma": 0.5}}})";

TEST(StudyFile, KeepsTheVariantsInTheFilesOrderWithTheirEffectiveSettings) {
  study s;
  std::string error;
  ASSERT_TRUE(study_parse(good_study, "f.json", s, error)) << error;
  ASSERT_EQ(s.variants.size(), 3u);
  EXPECT_EQ(s.variants[0].name, "written");
  EXPECT_EQ(s.variants[1].name, "td");
  EXPECT_EQ(s.variants[2].name, "a-wide");
  EXPECT_EQ(s.variants[1].learner.at("actor_update"), "td-error");
  EXPECT_EQ(s.variants[2].learner.at("gamma"), 0.5);
  EXPECT_EQ(s.variants[0].learner.at("gamma"), 0.0);
  EXPECT_EQ(s.pipeline_args, (std::vector<std::string>{"--cacla-runs", "2", "--query", "box"}));
  // Tasks: variant by variant, seeds in the file's order.
  const std::vector<study_task> tasks = study_tasks(s);
  ASSERT_EQ(tasks.size(), 6u);
  EXPECT_EQ(tasks[1].variant->name, "written");
  EXPECT_EQ(tasks[1].seed, 1u);
  EXPECT_EQ(tasks[2].variant->name, "td");
  EXPECT_EQ(tasks[2].seed, 3u);
}

// Every study the project ships runs as written, and the recommended
// settings are settings the learner takes.
TEST(StudyFile, TheShippedStudiesAndTheRecommendedSettingsAreValid) {
  int studies = 0;
  for (const auto& e : fs::directory_iterator(std::string(GROUNDLAB_SOURCE_DIR) + "/studies")) {
    const std::string path = e.path().string();
    if (e.path().filename() == "recommended-learner.json") {
      cacla_settings settings;
      std::string error;
      EXPECT_TRUE(cacla_settings_apply(json::parse(read_text(path)), settings, error)) << path << ": " << error;
      continue;
    }
    study s;
    std::string error;
    EXPECT_TRUE(study_read(path, s, error)) << error;
    ++studies;
  }
  EXPECT_GE(studies, 1);
}

TEST(StudyFile, RefusesABadFileInOneLineNamingWhatIsWrong) {
  const std::string v = R"("variants": {"a": {}})";
  const struct {
    std::string text, named;
  } cases[] = {
      {R"({"name": "s", "seeds": [1], )" + v + R"(, "sedes": [2]})", "unknown field \"sedes\""},
      {R"({"name": "s", "seeds": [], )" + v + "}", "seed list is empty"},
      {R"({"name": "s", "seeds": [1, 1], )" + v + "}", "seed 1 is listed twice"},
      {R"({"name": "s", "seeds": [-1], )" + v + "}", "seed -1"},
      {R"({"name": "s", "seeds": [1], "variants": {}})", "no variants"},
      {R"({"name": "s", "seeds": [1], "variants": {"a": {}, "b": {}, "a": {"gamma": 0.5}}})",
       "duplicate variant \"a\""},
      {R"({"name": "s", "name": "t", "seeds": [1], )" + v + "}", "duplicate field \"name\""},
      {R"({"name": "s", "seeds": [1], "variants": {"a/b": {}}})", "\"a/b\" holds \"/\""},
      {R"({"name": "s", "seeds": [1], "variants": {"..": {}}})", "\"..\" holds \"..\""},
      {R"({"name": "s", "seeds": [1], "variants": {"x..y": {}}})", "holds \"..\""},
      {R"({"name": "s", "seeds": [1], "variants": {"": {}}})", "is empty"},
      {R"({"name": "s", "seeds": [1], "variants": {"summary.json": {}}})", "taken by the study's own files"},
      {R"({"name": "s", "seeds": [1], "variants": {"summary.journal": {}}})", "taken by the study's own files"},
      {R"({"name": "s", "seeds": [1], "variants": {"study.json.tmp.1": {}}})", "taken by the study's own files"},
      {R"({"name": "s", "seeds": [1], "variants": {"a": {"gamma": 1.5}}})", "variant \"a\": learner setting \"gamma\""},
      {R"({"name": "s", "seeds": [1], "variants": {"a": {"speed": 1}}})", "variant \"a\": learner setting \"speed\""},
      {R"({"name": "s", "seeds": [1], "variants": {"a": 3}})", "variant \"a\""},
      {R"({"name": "s", "seeds": [1], "pipeline": {"cacla_runs": 0}, )" + v + "}", "\"cacla_runs\""},
      {R"({"name": "s", "seeds": [1], "pipeline": {"scene": "xyz"}, )" + v + "}", "--scene"},
      {R"({"name": "s", "seeds": [1], "pipeline": {"episodes": 3}, )" + v + "}", "unknown pipeline field \"episodes\""},
      {R"({"name": "../up", "seeds": [1], )" + v + "}", "study name"},
      {R"({"seeds": [1], )" + v + "}", "no \"name\""},
      {R"({"name": "s", "seeds": [1], )" + v, "not valid JSON"},
      {R"({"name": "s", "seeds": [1], )" + v + "}" + '\0' + R"({"name": "t"})",
       "content after the JSON document (from byte 50)"},
      {R"({"name": "s", "seeds": [1], "variants": {"a": {"gamma": )" + std::string(200000, '[') +
           std::string(200000, ']') + "}}}",
       "nested deeper than 64 levels"},
      {R"({"name": "s", "seeds": [1], "variants": {"a": {"gamma": 1e309}}})", "the number 1e309 is out of range"},
      // Long values are quoted by their start and length.
      {R"({"name": "s", "seeds": [")" + std::string(100000, 'x') + R"("], )" + v + "}",
       "seed \"xxxxxxxxxx"},
      {R"({"name": "s", "seeds": [1], "variants": {")" + std::string(100000, 'v') + R"(": {"gamma": 2}}})",
       "variant name \"vvvvvvvvvv"},
      // A name must fit a directory's name and the summary's tables.
      {R"({"name": "s", "seeds": [1], "variants": {")" + std::string(201, 'v') + R"(": {}}})",
       "is longer than 200 bytes"},
      {R"({"name": ")" + std::string(300, 's') + R"(", "seeds": [1], )" + v + "}", "is longer than 200 bytes"},
      {R"({"name": "s", "seeds": [1], "variants": {"a|b": {}}})", "\"a|b\" holds \"|\""},
  };
  for (const auto& c : cases) {
    study s;
    std::string error;
    EXPECT_FALSE(study_parse(c.text, "f.json", s, error)) << c.text.substr(0, 400);
    EXPECT_NE(error.find(c.named), std::string::npos) << c.text.substr(0, 400) << "\n -> " << error.substr(0, 400);
    EXPECT_EQ(error.rfind("f.json: ", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_LT(error.size(), 300u) << error.substr(0, 400);
  }
}

TEST(StudyStatistics, MeanSpreadAndIntervalOfTheMean) {
  const std::vector<double> x = {1.0, 2.0, 4.0, 7.0, 11.0};
  const spread s = spread_of(x);
  EXPECT_EQ(s.n, 5u);
  EXPECT_DOUBLE_EQ(s.mean, 5.0);
  EXPECT_NEAR(s.sd, std::sqrt((16.0 + 9 + 1 + 4 + 36) / 4), 1e-12);
  // The interval of the mean lies inside the values' range, around the mean,
  // and comes out the same every time.
  EXPECT_LT(s.lo, s.mean);
  EXPECT_GT(s.hi, s.mean);
  EXPECT_GE(s.lo, 1.0);
  EXPECT_LE(s.hi, 11.0);
  const spread again = spread_of(x);
  EXPECT_EQ(again.lo, s.lo);
  EXPECT_EQ(again.hi, s.hi);
  // One value: no spread, the interval is the value.
  const spread one = spread_of({2.5});
  EXPECT_TRUE(std::isnan(one.sd));
  EXPECT_EQ(one.lo, 2.5);
  EXPECT_EQ(one.hi, 2.5);
}

TEST(StudyStatistics, DifferenceOfMeansAndProbabilityOfImprovement) {
  const std::vector<double> a = {-0.30, -0.32, -0.28}, b = {-0.40, -0.41, -0.39};
  const spread d = difference_of_means(a, b);
  EXPECT_NEAR(d.mean, 0.10, 1e-12);
  EXPECT_GT(d.lo, 0.0);  // every resample of a lies above every one of b
  EXPECT_LE(d.lo, d.mean);
  EXPECT_GE(d.hi, d.mean);
  EXPECT_EQ(probability_greater(a, b), 1.0);
  EXPECT_EQ(probability_greater(b, a), 0.0);
  EXPECT_EQ(probability_greater({1.0, 2.0}, {1.0, 3.0}), (0.5 + 0 + 1 + 0) / 4);
}

// Intervals worked out by hand. Resampling {0, 1} gives means 0, 1/2 and 1
// with chances 1/4, 1/2, 1/4, so both tails hold whole values; resampling
// {0, 0, 0, 1} gives k/4 with k binomial(4, 1/4): P(k = 0) = 0.32 sets the
// low end, P(k >= 3) = 0.051 and P(k = 4) = 0.004 put the high end at 3/4.
TEST(StudyStatistics, BootstrapIntervalsMatchValuesWorkedOutByHand) {
  struct interval_case {
    std::vector<double> values;
    double lo, hi;
  };
  const interval_case cases[] = {
      {{0, 1}, 0.0, 1.0},
      {{1, 0}, 0.0, 1.0},
      {{0, 0, 0, 1}, 0.0, 0.75},
      {{1, 0, 0, 0}, 0.0, 0.75},
      {{3, 3, 3}, 3.0, 3.0},
  };
  for (const interval_case& c : cases) {
    const spread s = spread_of(c.values);
    EXPECT_EQ(s.lo, c.lo) << testing::PrintToString(c.values);
    EXPECT_EQ(s.hi, c.hi) << testing::PrintToString(c.values);
  }
  // The difference from a constant is the interval of the other side.
  const spread d = difference_of_means({0, 1}, {0, 0});
  EXPECT_EQ(d.lo, 0.0);
  EXPECT_EQ(d.hi, 1.0);
  const spread e = difference_of_means({0, 0}, {0, 0, 0, 1});
  EXPECT_EQ(e.lo, -0.75);
  EXPECT_EQ(e.hi, 0.0);
}

// Shifting or scaling the data shifts or scales the interval, and for a
// large sample the percentile interval is close to mean +- 1.96 sd / sqrt(n).
TEST(StudyStatistics, BootstrapIntervalsFollowShiftScaleAndTheNormalLimit) {
  const std::vector<double> x = {1.0, 2.0, 4.0, 7.0, 11.0, 3.5};
  const spread s = spread_of(x);
  std::vector<double> moved;
  for (double v : x) moved.push_back(-2.5 + 3.0 * v);
  const spread m = spread_of(moved);
  EXPECT_NEAR(m.lo, -2.5 + 3.0 * s.lo, 1e-12);
  EXPECT_NEAR(m.hi, -2.5 + 3.0 * s.hi, 1e-12);
  EXPECT_NEAR(m.mean, -2.5 + 3.0 * s.mean, 1e-12);

  // 2,000 normal values from a generator of the test's own.
  std::vector<double> normal;
  unsigned state = 7;
  auto uniform = [&state] {
    state = state * 1103515245u + 12345u;
    return ((state >> 8) % 1000000 + 0.5) / 1000000.0;
  };
  for (int i = 0; i < 2000; ++i)
    normal.push_back(std::sqrt(-2 * std::log(uniform())) * std::cos(2 * M_PI * uniform()));
  const spread big = spread_of(normal);
  const double half = 1.96 * big.sd / std::sqrt(2000.0);
  EXPECT_NEAR(big.mean - big.lo, half, 0.1 * half);
  EXPECT_NEAR(big.hi - big.mean, half, 0.1 * half);
}

TEST(SlurmArray, RangesOfTheUnfinishedTasks) {
  EXPECT_EQ(slurm_array_ranges({0, 1, 2, 3}), "0-3");
  EXPECT_EQ(slurm_array_ranges({0, 2, 3, 4, 7, 9, 10}), "0,2-4,7,9-10");
  EXPECT_EQ(slurm_array_ranges({5}), "5");
}

// A run record as the pipeline writes it, with the given figures.
std::string record(const std::string& experiment, const json& figures) {
  json r = {{"experiment", experiment}, {"key", nullptr}, {"seed", 1},       {"start", "2026-01-01T00:00:00Z"},
            {"wall_seconds", 1.5},      {"cpu_seconds", 1}, {"status", 0}, {"figures", figures}};
  r["figures"]["shapes"] = {{"x.txt", {1, 2}}};
  return r.dump() + "\n";
}

// A training run of 300 episodes: episode i is action i % 3 with reward
// -(1 + a) * scale * steps and `steps` steps, so that each action's reward
// per step is -(1 + a) * scale.
std::string training_record(double scale, int steps) {
  json rewards = json::array(), counts = json::array();
  for (int i = 0; i < learning_block_episodes; ++i) {
    const int a = i % 3;
    rewards.push_back({a, i % 2, -(1 + a) * scale * steps});
    counts.push_back(steps + (i % 2));  // the odd ones get one more step with no reward
  }
  return record("cacla-train", {{"episode_rewards", rewards}, {"episode_steps", counts}, {"logged_steps", 42}});
}

TEST(TaskResults, NamesEveryNumberAndSumsTrainingIntoBlocks) {
  scratch_dir dir;
  write_text(dir.file("results.jsonl"),
             record("collect-scenes", {{"samples", 216}}) + training_record(0.1, 10) + training_record(0.2, 10) +
                 record("cacla-replay", {{"episode_rewards", {{0, 0, -1.5}, {2, 1, -7.0}}}}) +
                 record("fit-critic", {{"errors_per_hidden_size", {{5, 0.1, 0.2}, {10, 0.05, 0.3}}}}) +
                 record("replay-film", {{"episodes", {{1, 2, -3.0, 0.2, true, "box"}}}, {"pictures", {"replay/a.png"}}}));
  task_results r;
  std::string error;
  ASSERT_TRUE(task_results_read(dir.file("results.jsonl"), r, error)) << error;
  std::map<std::string, double> f(r.figures.begin(), r.figures.end());
  EXPECT_EQ(f.at("collect-scenes.samples"), 216);
  EXPECT_EQ(f.at("cacla-train#1.logged_steps"), 42);
  EXPECT_EQ(f.at("cacla-train#2.logged_steps"), 42);
  EXPECT_EQ(f.at("cacla-replay.episode_rewards.point-left.reward"), -1.5);
  EXPECT_EQ(f.at("cacla-replay.episode_rewards.push-middle.reward"), -7.0);
  EXPECT_EQ(f.at("fit-critic.errors_per_hidden_size.nc10.test"), 0.3);
  EXPECT_EQ(f.at("replay-film.episodes.touch-right.distance"), 0.2);
  EXPECT_EQ(f.at("replay-film.episodes.touch-right.touched"), 1);
  EXPECT_EQ(f.at("replay-film.episodes.touch-right.moved"), 1);  // "box" moved
  for (const auto& [name, value] : r.figures) {
    EXPECT_EQ(name.find("shapes"), std::string::npos) << name;
    EXPECT_EQ(name.find("episode_steps"), std::string::npos) << name;
  }
  EXPECT_EQ(r.pictures, std::vector<std::string>{"replay/a.png"});
  ASSERT_EQ(r.blocks.size(), 2u);
  // Per action: rewards over steps, the odd episodes' extra steps counted.
  for (int b = 0; b < 2; ++b)
    for (int a = 0; a < 3; ++a) {
      const double scale = b == 0 ? 0.1 : 0.2;
      EXPECT_NEAR(r.blocks[b][a], -(1 + a) * scale * 10 * 100 / (100 * 10 + 50), 1e-12) << b << " " << a;
    }
}

TEST(TaskResults, WithoutStepCountsThereAreNoBlocks) {
  scratch_dir dir;
  json rewards = json::array();
  for (int i = 0; i < learning_block_episodes; ++i) rewards.push_back({i % 3, 0, -1.0});
  write_text(dir.file("results.jsonl"), record("cacla-train", {{"episode_rewards", rewards}, {"logged_steps", 1}}));
  task_results r;
  std::string error;
  ASSERT_TRUE(task_results_read(dir.file("results.jsonl"), r, error)) << error;
  EXPECT_TRUE(r.blocks.empty());
  write_text(dir.file("bad.jsonl"), record("collect-scenes", {{"samples", 1}}) + "{\"experiment\": \n");
  EXPECT_FALSE(task_results_read(dir.file("bad.jsonl"), r, error));
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

// A study directory whose tasks "finished" with made-up records: scale s of
// variant v, seed k gives per-step rewards -(1 + a) * s.
struct made_study {
  scratch_dir dir;
  study s;
  made_study(const std::map<std::pair<int, int>, double>& scales, std::set<std::pair<int, int>> unfinished = {}) {
    std::string error;
    EXPECT_TRUE(study_parse(R"({"name": "made", "seeds": [5, 6, 7], "variants": {"base": {}, "td": {"actor_update": "td-error"}}})",
                            "made.json", s, error))
        << error;
    EXPECT_EQ(study_dir_prepare(dir.path().string(), s, error), 0) << error;
    for (const study_task& t : study_tasks(s)) {
      const task_paths p = study_task_paths(dir.path().string(), t);
      const auto key = std::make_pair(t.index / 3, t.index % 3);
      const double scale = scales.at(key);
      write_text(p.workspace + "/results.jsonl",
                 record("collect-scenes", {{"samples", 200 + t.index % 3}}) + training_record(scale, 10) +
                     training_record(scale / 2, 10) +
                     record("replay-film", {{"episodes", json::array()}, {"pictures", {"replay/point-left.png"}}}));
      std::string why;
      if (!unfinished.count(key)) {
        EXPECT_TRUE(task_done_write(p, t, 0, 1, why)) << why;
      }
    }
  }
};

TEST(StudySummary, EveryFigureAndBlockPerVariantAndTheComparisonWithTheFirst) {
  made_study m({{{0, 0}, 0.4}, {{0, 1}, 0.5}, {{0, 2}, 0.6}, {{1, 0}, 0.2}, {{1, 1}, 0.3}, {{1, 2}, 9.0}}, {{1, 2}});
  const std::string dir = m.dir.path().string();
  ASSERT_EQ(study_summarize(dir), 0);
  const json summary = json::parse(read_text(dir + "/summary.json"));
  EXPECT_EQ(summary.at("study"), "made");
  const json& base = summary.at("variants").at(0);
  const json& td = summary.at("variants").at(1);
  EXPECT_EQ(base.at("name"), "base");
  EXPECT_EQ(base.at("seeds"), json({5, 6, 7}));
  EXPECT_EQ(td.at("seeds"), json({5, 6}));
  EXPECT_EQ(td.at("failed"), json({7}));
  EXPECT_EQ(td.at("learner").at("actor_update"), "td-error");
  // A figure over the seeds, with its interval from the same statistics.
  const spread samples = spread_of({200, 201, 202});
  EXPECT_EQ(base.at("figures").at("collect-scenes.samples").at("n"), 3);
  EXPECT_DOUBLE_EQ(base.at("figures").at("collect-scenes.samples").at("mean").get<double>(), samples.mean);
  EXPECT_EQ(base.at("figures").at("collect-scenes.samples").at("ci95"), json({samples.lo, samples.hi}));
  // Blocks: the second training run holds half the scale.
  ASSERT_EQ(base.at("learning").size(), 2u);
  const double steps_share = 10.0 * 100 / (100 * 10 + 50);
  const spread touch_last = spread_of({-2 * 0.2 * steps_share, -2 * 0.25 * steps_share, -2 * 0.3 * steps_share});
  EXPECT_NEAR(base.at("learning").at(1).at("touch").at("mean").get<double>(), touch_last.mean, 1e-12);
  EXPECT_EQ(base.at("learning").at(1).at("block"), 2);
  // td against base on the last block: only td's finished seeds count.
  const json& c = summary.at("comparisons").at(0);
  EXPECT_EQ(c.at("variant"), "td");
  EXPECT_EQ(c.at("against"), "base");
  const std::vector<double> td_point = {-0.1 * steps_share, -0.15 * steps_share};
  const std::vector<double> base_point = {-0.2 * steps_share, -0.25 * steps_share, -0.3 * steps_share};
  const spread d = difference_of_means(td_point, base_point);
  EXPECT_NEAR(c.at("point").at("difference").get<double>(), d.mean, 1e-12);
  EXPECT_EQ(c.at("point").at("probability_of_improvement"), 1.0);
  // The median seed's filmstrips, relative to the study's directory.
  EXPECT_EQ(base.at("median_seed"), 6);
  EXPECT_EQ(base.at("filmstrips"), json({"base/seed-6/replay/point-left.png"}));

  const std::string md = read_text(dir + "/summary.md");
  EXPECT_NE(md.find("## Against base"), std::string::npos);
  EXPECT_NE(md.find("| td | 2 |"), std::string::npos) << md;
  EXPECT_NE(md.find("(not finished: 7)"), std::string::npos);
  EXPECT_NE(md.find("](base/seed-6/replay/point-left.png)"), std::string::npos);
  for (const char* action : {"point", "touch", "push"}) {
    const std::string png = dir + "/pictures/learning-" + std::string(action) + ".png";
    EXPECT_TRUE(fs::exists(png) && fs::file_size(png) > 1000) << png;
    EXPECT_NE(md.find("pictures/learning-" + std::string(action) + ".png"), std::string::npos);
  }
}

// Each variant beside the yardstick of its own settings: key m's reward per
// step (the replay's sums over its 100 steps) against the greedy yardstick,
// the last block against the exploring one, gaps seed by seed, and the
// filmed touch replays in which the skin touched and nothing moved.
TEST(StudySummary, EachVariantStandsBesideTheYardstickOfItsSettings) {
  scratch_dir dir;
  study s;
  std::string error;
  ASSERT_TRUE(study_parse(R"({"name": "y", "seeds": [5, 6], "variants": {"a": {}}})", "y.json", s, error)) << error;
  ASSERT_EQ(study_dir_prepare(dir.path().string(), s, error), 0) << error;
  const char* const actions[3] = {"point", "touch", "push"};
  const char* const locations[3] = {"left", "middle", "right"};
  const double replay_sum[2] = {-2.0, -3.0};  // every command's sum over 100 steps, per seed
  const json moved[2] = {json({"none", "cyl", "none"}), json({"none", "none", "none"})};
  const json touched[2] = {json({true, true, false}), json({true, true, true})};
  for (const study_task& t : study_tasks(s)) {
    const int k = t.index;
    json replay = json::array(), film = json::array(), oracle = json::object();
    for (int a = 0; a < 3; ++a) {
      for (int l = 0; l < 3; ++l) {
        replay.push_back({a, l, replay_sum[k]});
        film.push_back({a, l, replay_sum[k], 0.1, a == 1 ? touched[k][l] : json(false), a == 1 ? moved[k][l] : json("none")});
        oracle[std::string(actions[a]) + "-" + locations[l]] = {{"greedy", -0.01}, {"exploring", -0.3}};
      }
      oracle[actions[a]] = {{"greedy", -0.01}, {"exploring", -0.05 * (a + 1)}};
    }
    const task_paths p = study_task_paths(dir.path().string(), t);
    write_text(p.workspace + "/results.jsonl", training_record(0.1 * (k + 1), 10) + record("arm-oracle", oracle) +
                                                   record("cacla-replay", {{"episode_rewards", replay}}) +
                                                   record("replay-film", {{"episodes", film}, {"pictures", json::array()}}));
    ASSERT_TRUE(task_done_write(p, t, 0, 1, error)) << error;
  }
  ASSERT_EQ(study_summarize(dir.path().string()), 0);
  const json y = json::parse(read_text(dir.file("summary.json"))).at("variants").at(0).at("yardstick");
  // Replay: -0.02 and -0.03 per step against -0.01.
  EXPECT_NEAR(y.at("point").at("greedy").at("value").at("mean").get<double>(), -0.025, 1e-12);
  EXPECT_NEAR(y.at("push").at("greedy").at("gap").at("mean").get<double>(), -0.015, 1e-12);
  // Two seeds: the bootstrap interval runs from one gap to the other.
  EXPECT_NEAR(y.at("push").at("greedy").at("gap").at("ci95").at(0).get<double>(), -0.02, 1e-12);
  EXPECT_NEAR(y.at("push").at("greedy").at("gap").at("ci95").at(1).get<double>(), -0.01, 1e-12);
  // Training: the last block of action a is -(1 + a) * scale * 10/10.5 per step.
  const double share = 10.0 * 100 / (100 * 10 + 50);
  for (int a = 0; a < 3; ++a) {
    const double block[2] = {-(1 + a) * 0.1 * share, -(1 + a) * 0.2 * share};
    const double gap = (block[0] + block[1]) / 2 + 0.05 * (a + 1);
    EXPECT_NEAR(y.at(actions[a]).at("training").at("gap").at("mean").get<double>(), gap, 1e-12) << actions[a];
  }
  EXPECT_EQ(y.at("light_touches"), json({{"count", 4}, {"of", 6}}));
  const std::string md = read_text(dir.file("summary.md"));
  EXPECT_NE(md.find("## Against the yardstick"), std::string::npos) << md;
  EXPECT_NE(md.find("| a | touch | -0.025 [-0.030, -0.020] | -0.010 | -0.015 [-0.020, -0.010] |"), std::string::npos)
      << md;
  EXPECT_NE(md.find(" | 4 of 6 |"), std::string::npos) << md;
}

// With no task finished there is nothing to sum up, and the summary says so
// rather than blaming the records.
TEST(StudySummary, WithNoTaskFinishedTheSummarySaysSo) {
  std::set<std::pair<int, int>> all;
  for (int v = 0; v < 2; ++v)
    for (int seed = 0; seed < 3; ++seed) all.insert({v, seed});
  made_study m({{{0, 0}, 0.4}, {{0, 1}, 0.5}, {{0, 2}, 0.6}, {{1, 0}, 0.2}, {{1, 1}, 0.3}, {{1, 2}, 0.1}}, all);
  const std::string dir = m.dir.path().string();
  ASSERT_EQ(study_summarize(dir), 0);
  const std::string md = read_text(dir + "/summary.md");
  EXPECT_NE(md.find("No task of the study has finished yet"), std::string::npos) << md;
  EXPECT_EQ(md.find("step counts"), std::string::npos) << md;
}

TEST(StudySummary, ADamagedRecordLeavesTheSummaryAsItWas) {
  made_study m({{{0, 0}, 0.4}, {{0, 1}, 0.5}, {{0, 2}, 0.6}, {{1, 0}, 0.2}, {{1, 1}, 0.3}, {{1, 2}, 0.1}});
  const std::string dir = m.dir.path().string();
  ASSERT_EQ(study_summarize(dir), 0);
  const std::string before = read_text(dir + "/summary.json");
  write_text(dir + "/td/seed-6/results.jsonl", "not a record\n");
  EXPECT_EQ(study_summarize(dir), 1);
  EXPECT_EQ(read_text(dir + "/summary.json"), before);
}

TEST(Sweep, RefusesABadStudyOrOptionBeforeStartingAnything) {
  scratch_dir dir;
  write_text(dir.file("dup.json"), R"({"name": "d", "seeds": [1], "variants": {"a": {}, "a": {}}})");
  write_text(dir.file("ok.json"), R"({"name": "d", "seeds": [1], "variants": {"a": {}}})");
  fs::create_directory(dir.file("folder.json"));
  ASSERT_EQ(mkfifo(dir.file("fifo.json").c_str(), 0644), 0);
  const struct {
    std::string args, named;
  } cases[] = {
      {"sweep '" + dir.file("dup.json") + "' --dir '" + dir.file("out") + "'", "duplicate variant \"a\""},
      {"sweep '" + dir.file("missing.json") + "' --dir '" + dir.file("out") + "'", "missing.json: cannot be read"},
      {"sweep '" + dir.file("folder.json") + "' --dir '" + dir.file("out") + "'",
       "folder.json: cannot be read (it is a directory)"},
      {"sweep '" + dir.file("fifo.json") + "' --dir '" + dir.file("out") + "'",
       "fifo.json: cannot be read (it is not a regular file)"},
      {"sweep '" + dir.file("ok.json") + "' --dir '" + dir.file("out") + "' --jobs 0", "--jobs"},
      {"sweep '" + dir.file("ok.json") + "' --dir '" + dir.file("out") + "' --engine pbs", "--engine"},
      {"sweep '" + dir.file("ok.json") + "' --dir '" + dir.file("out") + "' --no-wait", "need --engine slurm"},
      {"sweep '" + dir.file("ok.json") + "' --dir '" + dir.file("out") + "' --fast", "no option \"--fast\""},
      {"sweep '" + dir.file("ok.json") + "' --dir '" + dir.file("out%jq") + "' --engine slurm",
       "whose path holds \"%\""},
  };
  for (const auto& c : cases) {
    const run_result r = run_groundlab(c.args, "");
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.named), std::string::npos) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    EXPECT_FALSE(fs::exists(dir.file("out"))) << c.args;
    EXPECT_FALSE(fs::exists(dir.file("out%jq"))) << c.args;
  }
}

TEST(Sweep, RefusesARerunWithAnotherStudyFile) {
  scratch_dir dir;
  write_text(dir.file("one.json"), R"({"name": "d", "seeds": [1], "variants": {"a": {}}})");
  write_text(dir.file("two.json"), R"({"name": "d", "seeds": [1, 2], "variants": {"a": {}}})");
  study s;
  std::string error;
  ASSERT_TRUE(study_read(dir.file("one.json"), s, error));
  ASSERT_EQ(study_dir_prepare(dir.file("out"), s, error), 0) << error;
  const run_result r = run_groundlab("sweep '" + dir.file("two.json") + "' --dir '" + dir.file("out") + "'", "");
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find("holds another study file"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("remove"), std::string::npos) << r.output;
  EXPECT_EQ(read_text(dir.file("out/study.json")), read_text(dir.file("one.json")));
  // The same study written another way is no other study.
  write_text(dir.file("again.json"), "{\"seeds\": [1],\n \"name\": \"d\", \"variants\": {\"a\": {}}}\n\n");
  study again;
  ASSERT_TRUE(study_read(dir.file("again.json"), again, error)) << error;
  EXPECT_EQ(study_dir_prepare(dir.file("out"), again, error), 0) << error;
}

// Tasks that cannot even start their pipeline (their log's place is taken by
// a directory): each is recorded as failed, the others go on, and the exit
// status counts them.
TEST(Sweep, FailedTasksAreRecordedAndCountedInTheExitStatus) {
  scratch_dir dir;
  write_text(dir.file("s.json"), R"({"name": "f", "seeds": [1, 2, 3], "variants": {"a": {}}})");
  const std::string out = dir.file("out");
  for (const char* seed : {"1", "2", "3"}) write_text(out + "/a/seed-" + seed + ".log/keep", "x");
  const run_result r = run_groundlab("sweep '" + dir.file("s.json") + "' --dir '" + out + "' --jobs 2", "");
  EXPECT_EQ(r.status, 13) << r.output;
  for (const char* seed : {"1", "2", "3"}) {
    const json failed = json::parse(read_text(out + "/a/seed-" + seed + ".failed"));
    EXPECT_NE(failed.at("why").get<std::string>().find("cannot start the pipeline"), std::string::npos);
    EXPECT_FALSE(fs::exists(out + "/a/seed-" + seed + ".done"));
    EXPECT_NE(r.output.find("failed: a, seed " + std::string(seed)), std::string::npos) << r.output;
  }
  const json summary = json::parse(read_text(out + "/summary.json"));
  EXPECT_EQ(summary.at("variants").at(0).at("failed"), json({1, 2, 3}));
}
// The files of a study's summary, by path relative to its directory, with
// their bytes; and every other file under the summary's places (temporaries,
// journals) by name.
std::map<std::string, std::string> summary_files(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const char* name : {"summary.json", "summary.md", "summary.journal"})
    if (fs::exists(dir + "/" + name)) files[name] = read_text(dir + "/" + name);
  for (const fs::path& place : {fs::path(dir), fs::path(dir) / "pictures"}) {
    if (!fs::exists(place)) continue;
    for (const auto& e : fs::directory_iterator(place)) {
      const std::string name = fs::relative(e.path(), dir).string();
      if (e.is_regular_file() && (place != fs::path(dir) || name.rfind("summary", 0) == 0))
        files[name] = read_text(e.path().string());
    }
  }
  return files;
}

// The names of the files that two states of a summary do not share or hold
// differently (the pictures' bytes are no use in a failure message).
std::string differences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
  std::string names;
  for (const auto& [name, bytes] : a)
    if (!b.count(name) || b.at(name) != bytes) names += " " + name;
  for (const auto& [name, bytes] : b)
    if (!a.count(name)) names += " " + name;
  return names;
}

// What a summary killed part-way leaves (its journal with the renames still
// to do, temporaries beside its files) is completed or removed by the next
// summary, which then equals one never interrupted.
TEST(StudySummary, WhatAKilledSummaryLeftIsCompletedOrRemoved) {
  made_study m({{{0, 0}, 0.4}, {{0, 1}, 0.5}, {{0, 2}, 0.6}, {{1, 0}, 0.2}, {{1, 1}, 0.3}, {{1, 2}, 0.1}});
  const std::string dir = m.dir.path().string();
  ASSERT_EQ(study_summarize(dir), 0);
  const std::map<std::string, std::string> whole = summary_files(dir);
  ASSERT_EQ(whole.size(), 2u + 3 + 2 + 1) << "json, md, three pictures, two curves, the script";
  // Killed after the journal and the first rename: a new summary.json beside
  // an old summary.md, whose temporary is still there.
  write_text(dir + "/summary.md", "old summary\n");
  write_text(dir + "/summary.md.tmp.groundlab-Ab12Cd", whole.at("summary.md"));
  write_text(dir + "/summary.journal", "groundlab result set summary\n" + dir + "/summary.json.tmp.groundlab-Ef34Gh\n" +
                                           dir + "/summary.json\n" + dir + "/summary.md.tmp.groundlab-Ab12Cd\n" + dir +
                                           "/summary.md\n");
  // Killed before its journal was complete: temporaries only.
  write_text(dir + "/pictures/learning-touch.png.tmp.groundlab-Zz99Yy", "part of a picture");
  write_text(dir + "/summary.journal.tmp.groundlab-Jj22Kk", "groundlab result set summary\n");
  write_text(dir + "/summary.json.tmp.groundlab-Qq11Rr", "{\"study\"");
  // Not the program's: left alone.
  write_text(dir + "/pictures/notes.tmp.old", "mine");
  ASSERT_EQ(study_summarize(dir), 0);
  std::map<std::string, std::string> now = summary_files(dir);
  EXPECT_EQ(now.at("pictures/notes.tmp.old"), "mine");
  now.erase("pictures/notes.tmp.old");
  EXPECT_EQ(differences(now, whole), "");
}

// A full disk (a file size limit here) while the summary is written: one
// line naming the file and the system's reason; every file of the old
// summary, pictures included, is kept, and nothing is left behind.
TEST(StudySummary, AWriteFailureNamesTheFileAndReasonAndKeepsTheWholeOldSummary) {
  made_study m({{{0, 0}, 0.4}, {{0, 1}, 0.5}, {{0, 2}, 0.6}, {{1, 0}, 0.2}, {{1, 1}, 0.3}, {{1, 2}, 0.1}});
  const std::string dir = m.dir.path().string();
  ASSERT_EQ(study_summarize(dir), 0);
  std::map<std::string, std::string> old = summary_files(dir);
  std::size_t largest = 0;
  std::string picture;
  for (auto& [name, bytes] : old) {
    if (bytes.size() > largest) largest = bytes.size(), picture = name;
    bytes = "old " + name + "\n";  // so that every file differs from the new summary's
    write_text(dir + "/" + name, bytes);
  }
  ASSERT_NE(picture.find(".png"), std::string::npos) << picture;
  testing::internal::CaptureStderr();
  int status = 0;
  {
    file_size_limit limit(largest - 1);
    status = study_summarize(dir);
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(said, "groundlab: cannot write \"" + dir + "/" + picture + "\": " + std::strerror(EFBIG) +
                      "; the summary was left as it was\n");
  EXPECT_EQ(differences(summary_files(dir), old), "");
}

// Only a marker that names its task and vouches for the records its
// pipeline left proves that the task finished; records appended afterwards
// (a key run by hand in the workspace) are not the pipeline's.
TEST(TaskMarker, OnlyAMarkerThatVouchesForThePipelinesRecordsProvesATaskFinished) {
  const std::string pipeline = record("collect-scenes", {{"samples", 216}}) + training_record(0.1, 10) +
                               record("cacla-replay", {{"episode_rewards", {{0, 0, -1.5}}}});
  const std::string by_hand = record("cacla-replay", {{"episode_rewards", {{0, 0, -9.5}}}});
  struct marker_case {
    const char* what;
    std::function<void(const task_paths&, const task_paths&)> change;  // this task's paths, another task's
    const char* why;  // null: the task finished
  };
  const char* const not_its = "is not one that this task wrote";
  const char* const changed = "are not those its pipeline left";
  const marker_case cases[] = {
      {"as written", [](const task_paths&, const task_paths&) {}, nullptr},
      {"a key run by hand afterwards",
       [&](const task_paths& p, const task_paths&) { write_text(p.workspace + "/results.jsonl", pipeline + by_hand); },
       nullptr},
      {"garbage", [](const task_paths& p, const task_paths&) { write_text(p.done, "garbage"); }, not_its},
      {"an empty object", [](const task_paths& p, const task_paths&) { write_text(p.done, "{}\n"); }, not_its},
      {"another task's marker",
       [](const task_paths& p, const task_paths& other) { write_text(p.done, read_text(other.done)); }, not_its},
      {"a directory",
       [](const task_paths& p, const task_paths&) {
         fs::remove(p.done);
         fs::create_directory(p.done);
       },
       "cannot be read"},
      {"a record deleted",
       [&](const task_paths& p, const task_paths&) {
         write_text(p.workspace + "/results.jsonl", pipeline.substr(0, pipeline.find('\n') + 1));
       },
       changed},
      {"a record changed",
       [&](const task_paths& p, const task_paths&) {
         std::string edited = pipeline;
         edited.replace(edited.find("216"), 3, "217");
         write_text(p.workspace + "/results.jsonl", edited);
       },
       changed},
      {"the records removed", [](const task_paths& p, const task_paths&) { fs::remove(p.workspace + "/results.jsonl"); },
       changed},
      // Markers of the earlier kind name the task and its times only.
      {"an earlier kind of marker naming this task",
       [](const task_paths& p, const task_paths&) {
         write_text(p.done, R"({"ended":20.5,"seed":5,"started":10.5,"task":0,"variant":"a"})");
       },
       nullptr},
      {"an earlier kind of marker naming another task",
       [](const task_paths& p, const task_paths&) {
         write_text(p.done, R"({"ended":20.5,"seed":6,"started":10.5,"task":1,"variant":"a"})");
       },
       not_its},
      {"a marker vouching for no records",
       [](const task_paths& p, const task_paths&) {
         json marker = json::parse(read_text(p.done));
         marker["records"]["bytes"] = 0;
         marker["records"]["lines"] = 0;
         marker["records"]["fnv1a64"] = "cbf29ce484222325";  // the checksum of nothing
         write_text(p.done, marker.dump());
       },
       "vouches for no records"},
      {"a circle of links in the marker's place",
       [](const task_paths& p, const task_paths&) {
         fs::remove(p.done);
         fs::create_symlink(fs::path(p.done).filename(), p.done);
       },
       "cannot be read"},
      {"an earlier kind of marker without its records",
       [](const task_paths& p, const task_paths&) {
         write_text(p.done, R"({"ended":20.5,"seed":5,"started":10.5,"task":0,"variant":"a"})");
         fs::remove(p.workspace + "/results.jsonl");
       },
       changed},
  };
  for (const marker_case& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_dir dir;
    study s;
    std::string error;
    ASSERT_TRUE(study_parse(R"({"name": "m", "seeds": [5, 6], "variants": {"a": {}}})", "m.json", s, error));
    const std::vector<study_task> tasks = study_tasks(s);
    const task_paths p = study_task_paths(dir.path().string(), tasks[0]);
    const task_paths other = study_task_paths(dir.path().string(), tasks[1]);
    for (const task_paths& t : {p, other}) write_text(t.workspace + "/results.jsonl", pipeline);
    ASSERT_TRUE(task_done_write(p, tasks[0], 10, 20, error)) << error;
    ASSERT_TRUE(task_done_write(other, tasks[1], 10, 20, error)) << error;
    c.change(p, other);
    const task_done_state state = task_done_read(p, tasks[0]);
    EXPECT_TRUE(state.marker);
    EXPECT_EQ(state.finished, c.why == nullptr) << state.why;
    EXPECT_EQ(task_finished(p, tasks[0]), c.why == nullptr);
    if (!c.why) {
      EXPECT_EQ(state.records, pipeline);
    } else {
      EXPECT_NE(state.why.find(c.why), std::string::npos) << state.why;
    }
  }
}

// A finished workspace changed afterwards: a key run by hand adds records
// that are not the pipeline's and changes nothing in the summary; a record
// deleted makes the task unproven: it is named, not summed, and the old
// summary stays.
TEST(StudySummary, RecordsChangedAfterATaskFinishedAreLeftOutOrNamed) {
  made_study m({{{0, 0}, 0.4}, {{0, 1}, 0.5}, {{0, 2}, 0.6}, {{1, 0}, 0.2}, {{1, 1}, 0.3}, {{1, 2}, 0.1}});
  const std::string dir = m.dir.path().string();
  ASSERT_EQ(study_summarize(dir), 0);
  const std::map<std::string, std::string> before = summary_files(dir);
  const std::string results = dir + "/base/seed-5/results.jsonl";
  write_text(results, read_text(results) + record("cacla-replay", {{"episode_rewards", {{0, 0, -9.5}}}}));
  ASSERT_EQ(study_summarize(dir), 0);
  EXPECT_EQ(differences(summary_files(dir), before), "");

  const std::string td = dir + "/td/seed-6/results.jsonl";
  const std::string text = read_text(td);
  write_text(td, text.substr(text.find('\n') + 1));  // its first record deleted
  testing::internal::CaptureStderr();
  EXPECT_EQ(study_summarize(dir), 1);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "groundlab: td, seed 6: its records in " + td +
                      " are not those its pipeline left; it is not summed up and runs again at the next sweep\n");
  EXPECT_EQ(differences(summary_files(dir), before), "");
}

// A task whose marker proves nothing is not finished: the sweep runs it
// again (here it cannot start, as its log's place is taken, and fails),
// while a task with a good marker is skipped.
TEST(Sweep, ATaskWhoseMarkerProvesNothingRunsAgain) {
  scratch_dir dir;
  write_text(dir.file("s.json"), R"({"name": "g", "seeds": [1, 2], "variants": {"a": {}}})");
  study s;
  std::string error;
  ASSERT_TRUE(study_read(dir.file("s.json"), s, error));
  const std::string out = dir.file("out");
  ASSERT_EQ(study_dir_prepare(out, s, error), 0) << error;
  const std::vector<study_task> tasks = study_tasks(s);
  for (const study_task& t : tasks) {
    const task_paths p = study_task_paths(out, t);
    write_text(p.workspace + "/results.jsonl", record("collect-scenes", {{"samples", 216}}));
    ASSERT_TRUE(task_done_write(p, t, 10, 20, error)) << error;
    write_text(p.log + "/keep", "x");
  }
  write_text(study_task_paths(out, tasks[0]).done, "garbage");
  const run_result r = run_groundlab("sweep '" + dir.file("s.json") + "' --dir '" + out + "' --jobs 1", "");
  EXPECT_EQ(r.status, 11) << r.output;
  EXPECT_NE(r.output.find("1 of 2 tasks finished before; running the other 1"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("failed: a, seed 1"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(out + "/a/seed-1.done"));
  EXPECT_FALSE(fs::exists(out + "/a/seed-2.failed"));
}

// A sweep whose tasks all finished but whose summary cannot be written (a
// full disk: a file size limit here) ends with status 1 and says so last.
TEST(Sweep, ASummaryThatCannotBeWrittenEndsTheSweepWithStatus1AndSaysSoLast) {
  made_study m({{{0, 0}, 0.4}, {{0, 1}, 0.5}, {{0, 2}, 0.6}, {{1, 0}, 0.2}, {{1, 1}, 0.3}, {{1, 2}, 0.1}});
  const std::string dir = m.dir.path().string();
  scratch_dir files;
  write_text(files.file("made.json"), m.s.text);
  run_result r;
  {
    file_size_limit limit(8000);  // more than any record or text, less than a picture
    r = run_groundlab("sweep '" + files.file("made.json") + "' --dir '" + dir + "'", "");
  }
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("File too large; the summary was left as it was"), std::string::npos) << r.output;
  ASSERT_GE(r.output.size(), 2u);
  const std::string last = r.output.substr(r.output.rfind('\n', r.output.size() - 2) + 1);
  EXPECT_EQ(last, "sweep: 6 of 6 tasks finished, 0 failed; no summary was written\n") << r.output;
  EXPECT_FALSE(fs::exists(dir + "/summary.json"));
}

}  // namespace
