// What each learner setting changes in a learning step, an episode and the
// set-up, against the written learner on the same fake world and draws.
#include "robot/joint_normalisation.h"
#include "numerics/random_source.h"
#include "numerics/matrix_file.h"
#include "rl/cacla_episode.h"
#include "rl/cacla_setup.h"
#include "numerics/vector_helpers.h"
#include "tests/cacla_fixture.h"
#include "world/builtin_backend.h"
#include "world/arm_body.h"
#include "world/arm_kinematics.h"

#include <gsl/gsl_blas.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <sstream>

namespace {

using json = nlohmann::json;
using rules = cacla_settings;

class cacla_variant : public cacla_test_base {
 protected:
  // A learner with other settings on the same robot (and networks of the
  // settings' shape when it differs).
  void use(const cacla_settings& s) {
    learner.reset();
    if (s.state_size() != 12 || s.actor_hidden != 40 || s.critic_hidden != 20) {
      critic = std::make_unique<mlp>(random, layer_sizes_vector(s.state_size(), s.critic_hidden, 1),
                                     std::make_unique<activ_function_tanh>(), false);
      actor = std::make_unique<mlp>(random, layer_sizes_vector(s.state_size(), s.actor_hidden, 4),
                                    std::make_unique<activ_function_tanh>(), false);
    }
    learner = std::make_unique<cacla>(actor.get(), critic.get(), robot.get(), random, s);
  }
  static cacla_settings with(const char* overrides) {
    cacla_settings s;
    std::string error;
    EXPECT_TRUE(cacla_settings_apply(json::parse(overrides), s, error)) << error;
    return s;
  }
  std::vector<double> normalised(std::vector<double> degrees) {
    vector_owner v = vector_of({degrees[0], degrees[1], degrees[2], degrees[3]});
    joints_normalise(v.get());
    return values_of(v.get());
  }
  // The 12-value state of the arm at 20, 30, 0, 60 degrees without contact.
  vector_owner state_at(const gsl_vector* location, const gsl_vector* action) {
    std::vector<double> v = normalised({20, 30, 0, 60});
    for (const gsl_vector* part : {location, action})
      for (std::size_t i = 0; i < 3; ++i) v.push_back(gsl_vector_get(part, i));
    v.push_back(0.0);
    v.push_back(-1.0);
    vector_owner s = make_vector(12);
    for (std::size_t i = 0; i < 12; ++i) gsl_vector_set(s.get(), i, v[i]);
    return s;
  }
  // The actor's step for that state, scaled as the learner scales it.
  std::vector<double> proposal(const gsl_vector* location, const gsl_vector* action) {
    vector_owner a = actor->forward_vector(state_at(location, action).get());
    gsl_vector_scale(a.get(), learner->settings.action_scale);
    return values_of(a.get());
  }
  // The last arm command, normalised.
  std::vector<double> commanded() {
    const std::vector<double>& m = arm().moves.back();
    return normalised({m[0], m[1], m[2], m[3]});
  }
  // One learning step with the step logs open; gives its console line.
  std::string logged_step(const gsl_vector* location, const gsl_vector* action) {
    FILE** logs[4] = {&learner->critic_input_log, &learner->critic_desired_log, &learner->actor_input_log,
                      &learner->actor_desired_log};
    const char* names[4] = {"ci.txt", "cd.txt", "ai.txt", "ad.txt"};
    for (int i = 0; i < 4; ++i) *logs[i] = std::fopen(names[i], "w");
    testing::internal::CaptureStdout();
    train_step(location, action);
    const std::string out = testing::internal::GetCapturedStdout();
    for (FILE** f : logs) {
      std::fclose(*f);
      *f = nullptr;
    }
    return out;
  }
  static std::vector<double> logged(const char* path) {
    std::istringstream in(read_text(path));
    std::vector<double> row;
    for (double x; in >> x;) row.push_back(x);
    return row;
  }
  // A seed whose first draw explores at probability 0.4 (above 0.6 of the range) or not.
  static unsigned seed_where_first_draw(bool explores) {
    for (unsigned seed = 1;; ++seed) {
      random_source probe(seed);
      if ((probe.draw() > 19660.2) == explores) return seed;
    }
  }
  // A critic of one hidden unit: tanh(0.5 tanh(joint 0) - bias), so that it
  // rises with joint 0 and its level is set by the bias.
  void critic_of_joint0(double bias) {
    gsl_matrix_set_zero(critic->weights[0].get());
    gsl_matrix_set_zero(critic->weights[1].get());
    gsl_matrix_set(critic->weights[0].get(), 0, 0, 1.0);
    gsl_matrix_set(critic->weights[1].get(), 0, 0, 0.5);
    gsl_matrix_set(critic->weights[1].get(), 0, critic->weights[1]->size2 - 1, bias);
  }
  // Joint 0 reads `before` until the arm has moved, then `after`.
  void joint0_moves(double before, double after) {
    arm().encoder_readings = {{before, 30, 0, 60}, {before, 30, 0, 60}, {before, 30, 0, 60}, {after, 30, 0, 60}};
  }
};

TEST_F(cacla_variant, TheTdRuleTrainsTheActorWhenTheRewardBeatsTheCriticsValue) {
  // Touching the left object from the fixture's hand gives about -0.52.
  struct {
    const char* what;
    double bias, joint0_before, joint0_after;
    bool rise_learns, td_learns;
  } cases[] = {
      {"critic falls, valued below the reward", 2, 30, 0, false, true},
      {"critic rises, valued above the reward", -2, 0, 30, true, false},
      {"critic rises, valued below the reward", 2, 0, 30, true, true},
  };
  for (const auto& c : cases)
    for (const rules::actor_update_rule rule : {rules::actor_update_rule::critic_rise, rules::actor_update_rule::td_error}) {
      cacla_settings s;
      s.actor_update = rule;
      use(s);
      critic_of_joint0(c.bias);
      joint0_moves(c.joint0_before, c.joint0_after);
      const matrix_owner before = copy_matrix(actor->weights[1].get());
      random.seed(seed_where_first_draw(true));
      const std::string out = logged_step(left.get(), touch.get());
      const bool learns = rule == rules::actor_update_rule::td_error ? c.td_learns : c.rise_learns;
      EXPECT_EQ(out.substr(0, 3), learns ? "L| " : "_| ") << c.what;
      EXPECT_EQ(gsl_matrix_equal(before.get(), actor->weights[1].get()), learns ? 0 : 1) << c.what;
    }
}

// A TD error of exactly zero is no improvement: a critic of zero weights
// values every state at 0, and free contact with the unmoved target pays 0.
TEST_F(cacla_variant, NeitherRuleTrainsTheActorOnAZeroTdError) {
  for (const char* rule : {"critic-rise", "td-error"}) {
    cacla_settings s = with(R"({"touch_reward": "contact-reaches", "contact_cost": 0})");
    std::string error;
    ASSERT_TRUE(cacla_settings_apply(json{{"actor_update", rule}}, s, error)) << error;
    use(s);
    for (auto& w : critic->weights) gsl_matrix_set_zero(w.get());
    world.place("rhand", {offset(cyl, 0, 0.05, 0)});
    touching(1);
    const matrix_owner before = copy_matrix(actor->weights[1].get());
    random.seed(seed_where_first_draw(false));
    const std::string out = logged_step(left.get(), touch.get());
    ASSERT_NE(out.find("r_tn: -0.000000\n"), std::string::npos) << rule << ": " << out;  // r = -0, so delta = -0
    EXPECT_EQ(out.substr(0, 3), "_| ") << rule;
    EXPECT_TRUE(gsl_matrix_equal(before.get(), actor->weights[1].get())) << rule;
  }
}

TEST_F(cacla_variant, TheReachedStepIsTheJointsChangeNotTheCommand) {
  for (const rules::actor_target_rule rule : {rules::actor_target_rule::step_commanded, rules::actor_target_rule::step_reached}) {
    cacla_settings s;
    s.actor_target = rule;
    use(s);
    critic_of_joint0(0);
    joint0_moves(20, 25);  // the arm stops at 25 degrees whatever it was sent
    random.seed(seed_where_first_draw(true));
    ASSERT_EQ(logged_step(left.get(), touch.get()).substr(0, 3), "L| ");
    const std::vector<double> step = logged("ad.txt"), sent = commanded(), from = normalised({20, 30, 0, 60}),
                              reached = normalised({25, 30, 0, 60});
    ASSERT_EQ(step.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      const double want = rule == rules::actor_target_rule::step_reached ? reached[i] - from[i] : sent[i] - from[i];
      EXPECT_NEAR(step[i] * s.action_scale, want, 1e-9) << i;
    }
    EXPECT_GT(std::fabs(sent[0] - reached[0]), 1e-3);  // the two targets differ here
  }
}

TEST_F(cacla_variant, TheHandToTargetStateHasFifteenValuesWithTheOffsetBeforeTheBias) {
  use(with(R"({"state": "joints+hand-to-target"})"));
  arm_at({20, 30, 0, 60});
  const point3 hand{0.2, 0.7, 0.2};
  logged_step(right.get(), push.get());
  const std::vector<double> s = logged("ci.txt");
  ASSERT_EQ(s.size(), 15u);
  EXPECT_EQ(s[10], 0.0);  // the touch reading
  EXPECT_NEAR(s[11], box.x - hand.x, 1e-6);
  EXPECT_NEAR(s[12], box.y - hand.y, 1e-6);
  EXPECT_NEAR(s[13], box.z - hand.z, 1e-6);
  EXPECT_EQ(s[14], -1.0);
  // The greedy step takes the same state.
  test_step(right.get(), push.get());
  EXPECT_FALSE(learner->halted());
  ASSERT_EQ(actor->hidden->size1, 40u);
}

TEST_F(cacla_variant, GaussianExplorationAddsBoxMullerNoiseToTheProposal) {
  use(with(R"({"exploration": "gaussian", "exploration_sigma": 0.1})"));
  arm_at({20, 30, 0, 60});
  const std::vector<double> from = normalised({20, 30, 0, 60});
  for (bool explores : {true, false}) {
    const unsigned seed = seed_where_first_draw(explores);
    random.seed(seed);
    random.draw();
    double noise[4];
    for (int pair = 0; pair < 2; ++pair) {
      const double u1 = (random.draw() + 1.0) / 32768.0, u2 = random.draw() / 32768.0;
      const double radius = 0.1 * std::sqrt(-2 * std::log(u1)), angle = 2 * std::numbers::pi * u2;
      noise[2 * pair] = explores ? radius * std::cos(angle) : 0.0;
      noise[2 * pair + 1] = explores ? radius * std::sin(angle) : 0.0;
    }
    const int next = random.draw();
    const std::vector<double> a = proposal(left.get(), push.get());
    random.seed(seed);
    logged_step(left.get(), push.get());
    EXPECT_EQ(random.draw(), next);  // five draws, exploring or not
    const std::vector<double> sent = commanded();
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(sent[i], std::clamp(from[i] + a[i] + noise[i], -1.0, 1.0), 1e-9) << explores << " " << i;
  }
}

TEST_F(cacla_variant, TheExplorationProbabilityAndWidthScaleSetWhenAndHowFarItExplores) {
  arm_at({20, 30, 0, 60});
  const point3 hand = offset(cyl, 0.3, 0, 0.4);  // 0.5 from the target: width 0.4 unscaled
  world.place("rhand", {hand});
  const std::vector<double> from = normalised({20, 30, 0, 60});
  const char* const push_apart = R"({"exploration_probability": 0, "push_exploration_probability": 1})";
  struct {
    const char* settings;
    const gsl_vector* action;
    bool first_draw_explores;
    bool explores;
    double width;
  } cases[] = {
      {R"({"exploration_probability": 0})", push.get(), true, false, 0},
      {R"({"exploration_probability": 1})", push.get(), false, true, 0.4},
      {R"({"exploration_probability": 0.4, "exploration_width_scale": 0.5})", push.get(), true, true, 0.2},
      {R"({"exploration_probability": 0.4})", push.get(), false, false, 0},
      {R"({"exploration_probability": 1, "exploration_width_offset": 0.3})", push.get(), false, true, 0.2},
      // Push's own share, and the others' left as they were.
      {push_apart, push.get(), false, true, 0.4},
      {push_apart, point.get(), true, false, 0},
      {push_apart, touch.get(), true, false, 0},
      {R"({"exploration_probability": 1, "push_exploration_probability": null})", push.get(), false, true, 0.4},
      // Point's own width scale, and the others' left as they were.
      {R"({"exploration_probability": 1, "point_exploration_width_scale": 0.5})", point.get(), false, true, 0.2},
      {R"({"exploration_probability": 1, "point_exploration_width_scale": 0.5})", touch.get(), false, true, 0.4},
      {R"({"exploration_probability": 1, "exploration_width_scale": 0.25, "point_exploration_width_scale": null})",
       point.get(), false, true, 0.1},
  };
  for (const auto& c : cases) {
    use(with(c.settings));
    const unsigned seed = seed_where_first_draw(c.first_draw_explores);
    random.seed(seed);
    random.draw();
    double noise[4];
    for (double& n : noise) n = random.draw() * 2 * c.width / 32767.0 - c.width;
    const std::vector<double> a = proposal(left.get(), c.action);
    random.seed(seed);
    logged_step(left.get(), c.action);
    const std::vector<double> sent = commanded();
    for (int i = 0; i < 4; ++i) {
      const double want = c.explores ? from[i] + noise[i] : from[i] + a[i];
      EXPECT_NEAR(sent[i], std::clamp(want, -1.0, 1.0), 1e-9) << c.settings << " action " << one_hot_index(c.action);
    }
  }
}

TEST_F(cacla_variant, GammaWeighsTheRewardAgainstTheNextValueAndRatesScaleTheUpdates) {
  arm_at({20, 30, 0, 60});  // the arm stays: the next state is this state
  const double r = -2 * distance(box, {0.2, 0.7, 0.2});
  for (double gamma : {0.0, 0.5, 0.9}) {
    cacla_settings s;
    s.gamma = gamma;
    use(s);
    critic_of_joint0(0.3);
    const double v = gsl_vector_get(critic->forward_vector(state_at(right.get(), touch.get()).get()).get(), 0);
    random.seed(seed_where_first_draw(false));
    logged_step(right.get(), touch.get());
    EXPECT_NEAR(logged("cd.txt").at(0), gamma > 0 ? (1 - gamma) * r + gamma * v : r, 1e-9) << gamma;
  }
  // Rates of zero leave both networks as they were.
  use(with(R"({"actor_rate": 0, "critic_rate": 0, "actor_update": "td-error"})"));
  critic_of_joint0(2);
  joint0_moves(30, 0);
  const matrix_owner a = copy_matrix(actor->weights[0].get()), c = copy_matrix(critic->weights[0].get());
  random.seed(seed_where_first_draw(true));
  EXPECT_EQ(logged_step(left.get(), touch.get()).substr(0, 3), "L| ");
  EXPECT_TRUE(gsl_matrix_equal(a.get(), actor->weights[0].get()));
  EXPECT_TRUE(gsl_matrix_equal(c.get(), critic->weights[0].get()));
}

TEST_F(cacla_variant, TheActionScaleSizesTheGreedyStep) {
  use(with(R"({"action_scale": 0.1})"));
  arm_at({20, 30, 0, 60});
  vector_owner a = actor->forward_vector(state_at(middle.get(), point.get()).get());
  test_step(middle.get(), point.get());
  const std::vector<double> sent = commanded(), from = normalised({20, 30, 0, 60});
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(sent[i], from[i] + 0.1 * gsl_vector_get(a.get(), i), 1e-9);
}

// The touch reward under every setting that shapes it, one table: -2 x the
// hand's distance from the nearest object's centre, less the contact costs.
TEST_F(cacla_variant, TheTouchRewardUnderItsSettings) {
  const char* const written = "{}";
  const char* const costs = R"({"contact_cost": -0.2, "wrong_contact_cost": 0.7})";
  const char* const reaches = R"({"touch_reward": "contact-reaches", "contact_cost": 0.05})";
  struct {
    const char* settings;
    point3 hand, target_now;
    int touch;
    double expected;
  } cases[] = {
      {written, offset(cyl, 0.1, 0, 0), cyl, 0, -0.2},
      {written, offset(cyl, 0, 0.05, 0), cyl, 1, -0.3 - 0.1},                           // nearest is the unmoved target
      {written, offset(cyl, 0, 0.05, 0.05), offset(cyl, 0, 0, 0.05), 1, -0.5 - 0.1},  // the target moved
      {written, offset(ball, 0, 0, 0.01), cyl, 1, -0.5 - 2 * distance(offset(ball, 0, 0, 0.01), cyl)},  // another is nearest
      {written, offset(cyl, 0.6, 0, 0), cyl, 0, -1.0},                                 // 0.6 away: clamped, not -1.2
      {costs, offset(cyl, 0, 0.05, 0), cyl, 1, 0.2 - 0.1},                             // the unmoved target: rewarded
      {costs, offset(cyl, 0, 0.05, 0.05), offset(cyl, 0, 0, 0.05), 1, -0.7 - 0.1},    // the target moved
      {reaches, offset(cyl, 0, 0.05, 0), cyl, 1, -0.05},                               // the unmoved target
      {reaches, offset(cyl, 0, 0.05, 0), cyl, 0, -0.1},                                // no contact: the distance
      {reaches, offset(cyl, 0, 0.05, 0.05), offset(cyl, 0, 0, 0.05), 1, -0.5 - 0.1},  // the target moved
  };
  for (const auto& c : cases) {
    use(with(c.settings));
    world.place("rhand", {c.hand});
    world.place("model 1", {c.target_now});
    touching(c.touch);
    EXPECT_NEAR(learner->reward(left.get(), 1), c.expected, 1e-12) << c.settings;
  }
}

// "index-fingertip" measures from where the joint readings put the index
// fingertip, whatever hand the world reports; light contact is noted either way.
TEST_F(cacla_variant, TheTouchDistanceFromTheIndexFingertip) {
  const double torso_deg[3] = {5, -3, 20}, arm_deg[7] = {-40, 25, 15, 50, 10, -5, 0};
  torso().encoder_readings = {{torso_deg, torso_deg + 3}};
  arm().encoder_readings = {{arm_deg, arm_deg + 7}};
  const vec3 tip = right_arm_body(right_arm_frames(torso_deg, arm_deg)).fingertip[0].pose.t;
  auto tip_to = [&](const point3& p) {
    return std::sqrt((p.x - tip.x) * (p.x - tip.x) + (p.y - tip.y) * (p.y - tip.y) + (p.z - tip.z) * (p.z - tip.z));
  };
  const double tip_distance = tip_to(cyl);
  // The cylinder's top: 4.5 cm above its centre.
  const point3 top = offset(cyl, 0, 0.045, 0);
  world.place("rhand", {offset(cyl, 0.1, 0, 0)});
  const char* const tip_reaches = R"({"touch_distance": "index-fingertip", "touch_reward": "contact-reaches", "contact_cost": 0})";
  struct {
    const char* settings;
    int touch;
    double expected;
    bool touched_target;
  } cases[] = {
      {"{}", 0, -0.2, false},
      {R"({"touch_distance": "index-fingertip"})", 0, -2 * tip_distance, false},
      {tip_reaches, 0, -2 * tip_distance, false},
      {tip_reaches, 1, 0.0, true},
      // "top" measures to the middle of the target's top, from either point.
      {R"({"touch_goal": "top"})", 0, -2 * std::sqrt(0.1 * 0.1 + 0.045 * 0.045), false},
      {R"({"touch_distance": "index-fingertip", "touch_goal": "top"})", 0, -2 * tip_to(top), false},
      {R"({"touch_distance": "index-fingertip", "touch_goal": "top", "touch_reward": "contact-reaches",
          "contact_cost": 0})", 1, 0.0, true},
  };
  ASSERT_GT(tip_distance, 0.1);  // not the reported hand's 0.1
  ASSERT_GT(std::fabs(tip_to(top) - tip_distance), 0.005);
  for (const auto& c : cases) {
    use(with(c.settings));
    touching(c.touch);
    EXPECT_NEAR(learner->reward(left.get(), 1), std::max(c.expected, -1.0), 1e-12) << c.settings;
    EXPECT_EQ(learner->task.touched(), c.touched_target) << c.settings;
  }
}

TEST_F(cacla_variant, ThePushCostOfAMovedNeighbourIsChargedOnlyUnderItsSetting) {
  const char* const written = "{}";
  const char* const costly = R"({"push_disturb_cost": 0.25})";
  const point3 goal = offset(box, 0, 0.02, 0);
  struct {
    const char* settings;
    point3 ball_now, box_now;
    double expected;
  } cases[] = {
      {written, offset(ball, 0.05, 0, 0), box, -0.2},               // the neighbour moved: no cost
      {costly, ball, offset(box, -0.05, 0, 0), -0.2},               // only the target moved
      {costly, offset(ball, 0.05, 0, 0), box, -0.2 - 0.25},         // the neighbour moved
      {costly, offset(ball, 0.005, 0, 0), box, -0.2},               // within the 0.01 that counts as standing
  };
  for (const auto& c : cases) {
    use(with(c.settings));
    world.place("rhand", {offset(goal, 0.1, 0, 0)});
    world.place("model 2", {c.ball_now});
    world.place("box 1", {c.box_now});
    EXPECT_NEAR(learner->reward(right.get(), 2), c.expected, 1e-12) << c.settings;
  }
}

TEST_F(cacla_variant, AMinimumStepStretchesShortProposalsAlongTheirDirection) {
  arm_at({20, 30, 0, 60});
  const std::vector<double> from = normalised({20, 30, 0, 60});
  // Floors as multiples of the proposal's length: under 1 leaves it, over 1
  // stretches it. Point's own floor, when set, is point's alone.
  struct {
    double min_step;
    std::optional<double> point_min_step;
    const gsl_vector* action;
    double floor;
  } cases[] = {
      {0.5, std::nullopt, point.get(), 0.5}, {2, std::nullopt, point.get(), 2}, {2, 0.5, point.get(), 0.5},
      {0.5, 2, point.get(), 2},              {0.5, 2, push.get(), 0.5},         {2, 0, touch.get(), 2},
      {2, 0, point.get(), 0},
  };
  for (const auto& c : cases) {
    cacla_settings s;
    use(s);
    const std::vector<double> a = proposal(middle.get(), c.action);
    const double length = std::hypot(std::hypot(a[0], a[1]), std::hypot(a[2], a[3]));
    s.min_step = c.min_step * length;
    if (c.point_min_step) s.point_min_step = *c.point_min_step * length;
    use(s);
    test_step(middle.get(), c.action);
    const std::vector<double> sent = commanded();
    const double stretch = c.floor > 1 ? c.floor : 1.0;
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(sent[i], std::clamp(from[i] + stretch * a[i], -1.0, 1.0), 1e-9)
          << c.min_step << " " << c.point_min_step.value_or(-1) << " action " << one_hot_index(c.action);
  }
  vector_owner zero = make_vector(4);
  stretch_step(zero.get(), 0.1);
  EXPECT_EQ(gsl_vector_isnull(zero.get()), 1);  // no direction to stretch along
}

// Light contact under touch (the skin on the unmoved target): "holds" lets a
// short proposal stay short, "ends-episode" makes no greedy move and ends a
// training episode with the reward as the critic's target; any other action
// or state is stretched as always.
TEST_F(cacla_variant, TheTouchContactRuleHoldsOrEndsLightContact) {
  arm_at({20, 30, 0, 60});
  const std::vector<double> from = normalised({20, 30, 0, 60});
  enum moved { stretched, as_proposed, still };
  struct {
    const char* rule;
    const gsl_vector* action;
    int touch;
    moved expected;
  } cases[] = {
      {"moves-on", touch.get(), 1, stretched},     {"holds", touch.get(), 1, as_proposed},
      {"ends-episode", touch.get(), 1, still},     {"holds", touch.get(), 0, stretched},
      {"ends-episode", touch.get(), 0, stretched}, {"holds", push.get(), 1, stretched},
      {"stops-at-contact", touch.get(), 1, still}, {"stops-at-contact", touch.get(), 0, stretched},
      {"stops-at-contact", push.get(), 1, stretched},
  };
  for (const auto& c : cases) {
    cacla_settings s = with((std::string(R"({"touch_contact": ")") + c.rule + "\"}").c_str());
    use(s);
    // The actor's proposal in this state, the touch reading included.
    vector_owner state = state_at(left.get(), c.action);
    gsl_vector_set(state.get(), 10, c.touch);
    vector_owner a = actor->forward_vector(state.get());
    gsl_vector_scale(a.get(), s.action_scale);
    const std::vector<double> p = values_of(a.get());
    s.min_step = 2 * gsl_blas_dnrm2(a.get());  // a stretch doubles the step
    use(s);
    world.place("rhand", {offset(cyl, 0, 0.05, 0)});
    touching(c.touch);
    test_step(left.get(), c.action);
    const std::vector<double> sent = commanded();
    const double factor = c.expected == stretched ? 2.0 : c.expected == as_proposed ? 1.0 : 0.0;
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(sent[i], std::clamp(from[i] + factor * p[i], -1.0, 1.0), 1e-9) << c.rule << " touch " << c.touch;
  }

  // Training: light contact ends the episode after its step, and nothing
  // follows it in the critic's target.
  for (const char* rule : {"moves-on", "ends-episode", "stops-at-contact"}) {
    cacla_settings s = with((std::string(R"({"gamma": 0.5, "touch_contact": ")") + rule + "\"}").c_str());
    use(s);
    world.place("rhand", {offset(cyl, 0, 0.05, 0)});
    touching(1);
    testing::internal::CaptureStdout();
    const arm_episode_record r = train_episode(left.get(), touch.get());
    testing::internal::GetCapturedStdout();
    const bool ends = std::string(rule) != "moves-on";
    EXPECT_EQ(r.steps, ends ? 1 : s.episode_steps) << rule;
    logged_step(left.get(), touch.get());
    const double reward = learner->reward(left.get(), 1);
    const double target = logged("cd.txt").at(0);
    if (ends) EXPECT_NEAR(target, reward, 1e-12);
    else EXPECT_GT(std::fabs(target - reward), 1e-6);
  }
}

// Seeded property: a stretched step is at least min_step long and keeps its
// direction; a step already long enough is left exactly as it was.
TEST(cacla_stretch, AStretchedStepHasTheLeastLengthAndItsDirection) {
  unsigned state = 11;
  auto uniform = [&state](double lo, double hi) {
    state = state * 1103515245u + 12345u;
    return lo + (hi - lo) * ((state >> 8) % 1000000) / 1000000.0;
  };
  for (int trial = 0; trial < 500; ++trial) {
    const double scale = std::pow(10.0, uniform(-4, 0.5));
    vector_owner v = make_vector(4);
    for (std::size_t i = 0; i < 4; ++i) gsl_vector_set(v.get(), i, scale * uniform(-1, 1));
    const double least = uniform(0, 2);
    const vector_owner before = copy_vector(v.get());
    const double length = gsl_blas_dnrm2(before.get());
    stretch_step(v.get(), least);
    const double stretched = gsl_blas_dnrm2(v.get());
    if (length >= least) {
      EXPECT_TRUE(gsl_vector_equal(v.get(), before.get())) << trial;
      continue;
    }
    EXPECT_NEAR(stretched, least, 1e-12 * least) << trial;
    double along = 0;
    gsl_blas_ddot(v.get(), before.get(), &along);
    EXPECT_NEAR(along / (stretched * length), 1.0, 1e-12) << trial;  // the same direction
  }
}

TEST_F(cacla_variant, TheEpisodeBudgetIsTheSettingsEpisodeSteps) {
  for (int steps : {1, 12}) {
    cacla_settings s;
    s.episode_steps = steps;
    use(s);
    testing::internal::CaptureStdout();
    const arm_episode_record r = train_episode(left.get(), push.get());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.steps, steps);
  }
}

// The --learner file shapes the networks cacla_run builds.
TEST(cacla_variant_setup, TheLearnerFileSetsTheNetworksShapeAndTheLearnersSettings) {
  scratch_dir dir;
  working_dir here(dir.path());
  const learner_file file{"shape.json", json::parse(R"({"state": "joints+hand-to-target", "actor_hidden": 7,
                                                      "critic_hidden": 5, "gamma": 0.5})")};
  std::vector<double> actor_sizes, critic_sizes;
  double gamma = -1;
  cacla_settings used;
  builtin_backend backend;
  random_source random;
  const bool ran = cacla_run(
      backend, random, file,
      [&](cacla& l) {
        actor_sizes = values_of(l.actor->layer_sizes.get());
        critic_sizes = values_of(l.critic->layer_sizes.get());
        gamma = l.settings.gamma;
      },
      &used);
  EXPECT_TRUE(ran);
  EXPECT_EQ(actor_sizes, (std::vector<double>{15, 7, 4}));
  EXPECT_EQ(critic_sizes, (std::vector<double>{15, 5, 1}));
  EXPECT_EQ(gamma, 0.5);
  EXPECT_EQ(used.actor_hidden, 7);
}

}  // namespace
