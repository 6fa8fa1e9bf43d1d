/*
 * Checks what the robot's scene and body report about touch, the target at a marked location,
 * displaced objects and the object nearest to the hand. The tests place named objects in the
 * simulated world, call a query and compare its answer, and for objects also the list of names
 * asked about. The fixture builds a scene first and then clears that list, so each test starts
 * from known positions and an empty record. Shape codes 0, 1 and 2 stand for "box 1", "model 1"
 * and "model 2" throughout.
 */
#include "tests/robot_fixture.h"

namespace {

using strings = std::vector<std::string>;

// The default layout (cylinder at the left, sphere in the middle, box at the
// right) built with every start position at the origin.
class outcome_test : public robot_test {
 protected:
  // Objects are placed before scene_make so that the starts it takes are the origin. Clearing the
  // queries afterwards keeps those made while building out of the tests' lists.
  void SetUp() override {
    robot_test::SetUp();
    for (const char* object : {"box 1", "model 1", "model 2"}) world.place(object, {{0, 0, 0}});
    robot->scene().scene_make(nullptr, nullptr);
    world.queries.clear();
  }
  // Replaces the scene; the codes stand for left, middle and right, so {0, 1, 0} puts the cylinder
  // between two boxes. A test displaces objects after this call, because the starts belong to the
  // moment of building.
  void layout(std::initializer_list<double> shapes) {
    robot->scene().world_clear();
    vector_owner v = vector_of(shapes);
    robot->scene().scene_make(v.get(), nullptr);
    world.queries.clear();
  }
  vector_owner left = vector_of({1, 0, 0});
  vector_owner middle = vector_of({0, 1, 0});
  vector_owner right = vector_of({0, 0, 1});
};

TEST_F(outcome_test, TouchIsTheFirstSkinValueCappedAtOne) {
  struct {
    bottle message;
    int touch;
  } cases[] = {
      {bottle().add_int(0).add_int(255), 0},
      {bottle().add_int(255), 1},
      {bottle().add_double(0.7), 0},
      {bottle().add_double(3.0), 1},
      {bottle().add_double(-2.5), -2},
      {bottle().add_string("touch").add_int(1), 0},
      {bottle(), 0},
  };
  for (const auto& c : cases) {
    world.skin_messages = {c.message};
    EXPECT_EQ(robot->body().touch_get(), c.touch) << c.message.to_string();
  }
  // One read per case; an empty message is still a reply, so the link does not count as lost.
  EXPECT_EQ(world.skin_reads, 7);
  EXPECT_FALSE(robot->link_lost());
}

// A mark needs the full value: 0.999 in the middle selects the left object, just as no mark does.
// Of two marks the later position wins, so {1, 1, 0} selects the middle.
TEST_F(outcome_test, TheHighestMarkedLocationSelectsTheTarget) {
  struct {
    std::vector<double> location;
    std::string object;
  } cases[] = {
      {{0, 0, 0}, "model 1"}, {{1, 0, 0}, "model 1"}, {{0, 1, 0}, "model 2"},
      {{0, 1, 1}, "box 1"},   {{1, 1, 0}, "model 2"}, {{0, 0.999, 0}, "model 1"},
  };
  // Away from the origin, where the other objects stay, so a z of 0.3 can only come from the
  // sphere.
  world.place("model 2", {{0.1, 0.2, 0.3}});
  for (const auto& c : cases) {
    world.queries.clear();
    vector_owner location = vector_of({c.location[0], c.location[1], c.location[2]});
    const point3 p = robot->scene().target_get(location.get());
    EXPECT_EQ(world.asked(), strings{c.object});
    if (c.object == "model 2") {
      EXPECT_EQ(p.z, 0.3);
    }
  }
}

// The straight-line distance from the start must exceed 0.01; exactly 0.01 is no move. {0.008,
// 0.008, 0} counts because its length is about 0.0113, although neither axis reaches the limit.
TEST_F(outcome_test, AnObjectMovesOnlyWhenDisplacedByMoreThanAHundredth) {
  struct {
    int shape;
    std::string object;
    point3 now;
    bool moved;
  } cases[] = {
      {0, "box 1", {0.01, 0, 0}, false},       {0, "box 1", {0, 0, -0.01}, false},
      {0, "box 1", {0.0100001, 0, 0}, true},   {1, "model 1", {0, 0.01, 0}, false},
      {1, "model 1", {0, -0.0101, 0}, true},   {2, "model 2", {0, 0, 0.01}, false},
      {2, "model 2", {0.008, 0.008, 0}, true},
  };
  for (const auto& c : cases) {
    world.place(c.object, {c.now});
    world.queries.clear();
    EXPECT_EQ(robot->scene().object_moved(c.shape), c.moved) << c.object;
    EXPECT_EQ(world.asked(), strings{c.object});
    // Back to the start, so that the next case displaces one object only.
    world.place(c.object, {{0, 0, 0}});
  }
  world.place("model 2", {{1, 0, 0}});
  EXPECT_TRUE(robot->scene().target_moved(middle.get()));
  EXPECT_FALSE(robot->scene().target_moved(right.get()));
}

// The search ends at the first object that moved: with the box displaced, the cylinder is no
// longer asked about. A displaced target changes nothing.
TEST_F(outcome_test, OthersMovedAsksInOrderAndNeverAboutTheTarget) {
  struct {
    const gsl_vector* target;
    std::string displaced;  // the object moved away, if any
    bool others;
    strings asked;
  } cases[] = {
      // Target the sphere (middle).
      {middle.get(), "", false, {"box 1", "model 1"}},
      {middle.get(), "box 1", true, {"box 1"}},
      {middle.get(), "model 1", true, {"box 1", "model 1"}},
      {middle.get(), "model 2", false, {"box 1", "model 1"}},
      // Target the box (right) and the cylinder (left).
      {right.get(), "box 1", false, {"model 1", "model 2"}},
      {right.get(), "model 2", true, {"model 1", "model 2"}},
      {left.get(), "model 2", true, {"box 1", "model 2"}},
  };
  for (const auto& c : cases) {
    if (!c.displaced.empty()) world.place(c.displaced, {{0, 0.5, 0}});
    world.queries.clear();
    EXPECT_EQ(robot->scene().others_moved(c.target), c.others) << c.displaced;
    EXPECT_EQ(world.asked(), c.asked) << c.displaced;
    if (!c.displaced.empty()) world.place(c.displaced, {{0, 0, 0}});
  }
}

// With the hand at the origin each object's distance is its one nonzero coordinate. The box wins
// at 0.1 against 0.1, and the sphere wins the same tie against the cylinder.
TEST_F(outcome_test, NearestBreaksTiesForTheBoxThenTheSphere) {
  struct {
    point3 box, cylinder, sphere;
    int nearest;
  } cases[] = {
      {{0.1, 0, 0}, {0, 0, 0.1}, {0, 0.1, 0}, 0},    // all equally far
      {{0.2, 0, 0}, {0, 0, 0.1}, {0, 0.1, 0}, 2},    // sphere and cylinder tie
      {{0.2, 0, 0}, {0, 0, 0.05}, {0, 0.1, 0}, 1},
      {{0.1, 0, 0}, {0, 0, 0.3}, {0, 0.09, 0}, 2},
      {{0.05, 0, 0}, {0, 0, 0.3}, {0, 0.09, 0}, 0},
  };
  world.place("rhand", {{0, 0, 0}});
  for (const auto& c : cases) {
    world.place("box 1", {c.box});
    world.place("model 1", {c.cylinder});
    world.place("model 2", {c.sphere});
    world.queries.clear();
    EXPECT_EQ(robot->scene().nearest_get(), c.nearest);
    EXPECT_EQ(world.asked(), (strings{"rhand", "box 1", "model 2", "model 1"}));
    // Indexed by shape code, not by position: the box is at the right, the cylinder at the left,
    // the sphere in the middle.
    const gsl_vector* location_of[3] = {right.get(), left.get(), middle.get()};
    for (int shape = 0; shape < 3; ++shape)
      EXPECT_EQ(robot->scene().nearest_is_target(location_of[shape]), shape == c.nearest);
  }
}

TEST_F(outcome_test, ObjectsMissingFromTheSceneAreNeverAskedAbout) {
  // Two boxes and a cylinder: no sphere.
  layout({0, 1, 0});
  world.place("model 1", {{0.5, 0.5, 0.5}});  // far from the hand, and moved
  world.place("rhand", {{1, 1, 1}});
  EXPECT_FALSE(robot->scene().object_moved(2));
  EXPECT_TRUE(world.queries.empty());
  // The cylinder is about 0.87 from the hand and the box, still at the origin, about 1.73.
  EXPECT_EQ(robot->scene().nearest_get(), 1);
  EXPECT_EQ(world.asked(), (strings{"rhand", "box 1", "model 1"}));
  world.queries.clear();
  // The target is a box and the other box shares its name, which leaves only the cylinder to ask
  // about.
  EXPECT_TRUE(robot->scene().others_moved(left.get()));
  EXPECT_EQ(world.asked(), (strings{"model 1"}));

  // An unknown code at a location: its target is the empty table place.
  layout({1, 5, 0});
  const point3 p = robot->scene().target_get(middle.get());
  EXPECT_NEAR(p.x, -0.102, 1e-12);
  EXPECT_EQ(p.y, 0.5);
  EXPECT_NEAR(p.z, 0.368, 1e-12);
  EXPECT_FALSE(robot->scene().target_moved(middle.get()));
  EXPECT_FALSE(robot->scene().nearest_is_target(middle.get()));
  EXPECT_TRUE(world.queries.empty());

  // Nothing built: nothing is nearest and nothing is asked.
  layout({7, 7, 7});
  // An empty scene is answered before even the hand's position is asked for.
  EXPECT_EQ(robot->scene().nearest_get(), -1);
  EXPECT_FALSE(robot->scene().others_moved(left.get()));
  EXPECT_TRUE(world.queries.empty());
}

// The silence begins after the scene was built. The three calls all fail to get a reply, yet the
// loss is printed once.
TEST_F(outcome_test, ASilentSimulatorMeansNoMovementNoTouchAndTheBoxNearest) {
  world.world_answers = false;
  world.skin_answers = false;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(robot->scene().others_moved(left.get()));
  EXPECT_EQ(robot->scene().nearest_get(), 0);
  EXPECT_EQ(robot->body().touch_get(), 0);
  EXPECT_EQ(count_of(testing::internal::GetCapturedStdout(), "ERROR: no reply from the simulator"), 1);
  EXPECT_TRUE(robot->link_lost());
}

TEST_F(outcome_test, ASilentSkinIsReported) {
  world.skin_answers = false;
  testing::internal::CaptureStdout();
  EXPECT_EQ(robot->body().touch_get(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ERROR: no reply from the simulator (skin /icubSim/skin/right_hand)\n");
  EXPECT_TRUE(robot->link_lost());
}

}  // namespace
