/*
 * Checks which commands and queries the scene code sends to a scripted fake simulator and how it
 * reads the replies. The fixture's robot acts on the fake world, which records commands, queries
 * and delays and answers from positions or raw replies that a test sets beforehand. Building a
 * scene creates the shapes, waits until a watched model rests, then reads the start positions, and
 * the tests follow that order. The records build up within a test, so loops over several cases
 * clear them between cases. The last tests cover refused layouts and a simulator that stops
 * answering.
 */
#include "tests/robot_fixture.h"

namespace {

using strings = std::vector<std::string>;

// The bottle's numbers, in order.
std::vector<double> numbers_of(const bottle& b) {
  // Words are dropped and the numbers keep their order, so the result lines up with the numeric
  // tail of a command whatever words precede it.
  std::vector<double> out;
  for (const bottle_value& v : b.values())
    if (v.is_number()) out.push_back(v.as_double());
  return out;
}

void expect_numbers(const bottle& b, const std::vector<double>& expected) {
  // The size assertion leaves only this helper, not the calling test; it keeps the loop from
  // indexing past the end of the shorter list.
  const std::vector<double> got = numbers_of(b);
  ASSERT_EQ(got.size(), expected.size()) << b.to_string();
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-12) << b.to_string();
}

TEST_F(robot_test, DefaultSceneSendsTheDocumentedCommands) {
  // scene_reset sends the first two commands, clearing the world and making the table; scene_make
  // adds only the shapes. Null shapes and colours select the default layout: cylinder, sphere,
  // box.
  robot->scene_reset();
  robot->scene().scene_make(nullptr, nullptr);

  ASSERT_EQ(world.commands.size(), 5u);
  const bottle& clear = world.commands[0];
  EXPECT_EQ(clear.to_string(), "world del all");
  // One letter per value: s for a word, d for a double, i for an int. Whole numbers such as the
  // colour 1 1 0 are sent as doubles too, which the text form does not show.
  EXPECT_EQ(bottle_types(clear), "sss");

  const bottle& table = world.commands[1];
  EXPECT_EQ(table.to_string(), "world mk sbox 1.2 0.02 0.92 -0.1 0.42 0.73 1 1 0");
  EXPECT_EQ(bottle_types(table), "sssddddddddd");
  expect_numbers(table, {1.2, 0.02, 0.92, -0.1, 0.42, 0.73, 1, 1, 0});

  const bottle& cyl = world.commands[2];
  EXPECT_EQ(cyl.to_string(), "world mk model cyl.x blue.bmp 0.04 0.5 0.338");
  EXPECT_EQ(bottle_types(cyl), "sssssddd");
  expect_numbers(cyl, {0.04, 0.5, 0.338});

  // Locations lie 0.142 apart in x: 0.04, -0.102, -0.244. The height 0.368 goes with the middle
  // location rather than with the sphere; the shapes at the two outer locations are placed at
  // 0.338.
  const bottle& ball = world.commands[3];
  EXPECT_EQ(ball.to_string(), "world mk model ball.x green.bmp -0.102 0.5 0.368");
  EXPECT_EQ(bottle_types(ball), "sssssddd");
  expect_numbers(ball, {-0.102, 0.5, 0.368});

  const bottle& box = world.commands[4];
  EXPECT_EQ(box.to_string(), "world mk box 0.065 0.095 0.065 -0.244 0.5 0.338 1 0 0");
  EXPECT_EQ(bottle_types(box), "sssddddddddd");
  expect_numbers(box, {0.065, 0.095, 0.065, -0.244, 0.5, 0.338, 1, 0, 0});

  EXPECT_EQ(robot->scene().cyl_index(), 1);
  EXPECT_EQ(robot->scene().ball_index(), 2);
  // Cylinder and sphere share one numbering as models, while the box is numbered separately and
  // does not count here.
  EXPECT_EQ(robot->scene().model_count(), 2);

  // The arm goes home and, 200 ms later, the head and torso take their posture.
  ASSERT_EQ(arm().moves.size(), 1u);
  EXPECT_EQ(head().moves.size(), 1u);
  EXPECT_EQ(torso().moves.size(), 1u);
  ASSERT_GE(world.clock_.delays.size(), 4u);
  EXPECT_EQ(std::vector<double>(world.clock_.delays.begin(), world.clock_.delays.begin() + 4),
            (std::vector<double>{0.05, 0.2, 0.1, 0.1}));

  // The sphere is watched twice, then the start positions are read.
  EXPECT_EQ(world.asked(), (strings{"model 2", "model 2", "model 2", "box 1", "model 1"}));
}

TEST_F(robot_test, ModelsAreNumberedInOrderAndClearingKeepsTheIndices) {
  robot->scene().scene_make(nullptr, nullptr);
  robot->scene().scene_make(nullptr, nullptr);  // without clearing: new numbers follow on
  EXPECT_EQ(robot->scene().cyl_index(), 3);
  EXPECT_EQ(robot->scene().ball_index(), 4);
  EXPECT_EQ(robot->scene().model_count(), 4);
  robot->scene().world_clear();
  // Clearing restarts the numbering but leaves the two indices at their old values, so until the
  // next scene is made they name models that have been deleted.
  EXPECT_EQ(robot->scene().model_count(), 0);
  EXPECT_EQ(robot->scene().cyl_index(), 3);
  EXPECT_EQ(robot->scene().ball_index(), 4);
  EXPECT_EQ(world.commands.back().to_string(), "world del all");
}

TEST_F(robot_test, QueriesSendTheirWordsAndReadTheReplyFromItsEnd) {
  world.place("box 1", {{0.1, 0.2, 0.3}});
  point3 p = robot->scene().object_get("box", 1);
  EXPECT_EQ(world.queries.back().to_string(), "world get box 1");
  // The object number goes out as an int. Number 0 means that none is sent, as the query "world
  // get model" below shows.
  EXPECT_EQ(bottle_types(world.queries.back()), "sssi");
  EXPECT_EQ(p.x, 0.1);
  EXPECT_EQ(p.y, 0.2);
  EXPECT_EQ(p.z, 0.3);

  // The last value is z, the one before it y, then x. In the second reply z = 0.75, y = 2 and the
  // word "x" reads as 0; in the first, "pos" and 7 are extra leading values and are ignored.
  struct {
    bottle reply;
    double x, y, z;
  } replies[] = {
      {bottle().add_string("pos").add_int(7).add_double(-0.5).add_double(0.25).add_double(1.5), -0.5, 0.25, 1.5},
      {bottle().add_string("x").add_int(2).add_double(0.75), 0.0, 2.0, 0.75},  // a word reads as 0
      {bottle().add_double(0.4), 0.0, 0.0, 0.4},                              // too short: the rest is 0
      {bottle(), 0.0, 0.0, 0.0},
  };
  for (const auto& r : replies) {
    world.raw_replies.push_back(r.reply);
    p = robot->scene().object_get("model", 0);
    EXPECT_EQ(world.queries.back().to_string(), "world get model");
    EXPECT_EQ(bottle_types(world.queries.back()), "sss");
    EXPECT_EQ(p.x, r.x);
    EXPECT_EQ(p.y, r.y);
    EXPECT_EQ(p.z, r.z);
  }

  world.place("rhand", {{-0.2, 0.6, 0.25}});
  p = robot->body().hand_get();
  EXPECT_EQ(world.queries.back().to_string(), "world get rhand");
  EXPECT_EQ(p.y, 0.6);
  // Short and empty replies still count as answers; they yield zeros without marking the link as
  // lost.
  EXPECT_FALSE(robot->link_lost());
}

TEST_F(robot_test, SettlingWatchesTheHeightUntilItChangesByNoMoreThanATenThousandth) {
  // The height is read once, then again after each wait of 0.2, and two successive readings are
  // compared. In the first case the changes are 0.1, 0.2 and 0.0001, so the third wait is the
  // last. That makes one query more than waits.
  struct {
    std::initializer_list<point3> heights;
    std::size_t waits;
  } cases[] = {
      {{{0, 0.3, 0}, {0, 0.2, 0}, {0, 0.0, 0}, {0, 0.0001, 0}}, 3},  // exactly 0.0001: settled
      {{{0, 0.0, 0}, {0, 0.00011, 0}, {0, 0.00011, 0}}, 2},
      {{{0, 0.1, 0}, {5, 0.1, -5}}, 1},  // x and z are not watched
  };
  for (const auto& c : cases) {
    world.place("model 2", c.heights);
    world.clock_.delays.clear();
    world.queries.clear();
    robot->scene().object_settle("model", 2);
    EXPECT_EQ(world.clock_.delays, std::vector<double>(c.waits, 0.2));
    EXPECT_EQ(world.queries.size(), c.waits + 1);
  }
}

TEST_F(robot_test, SceneStartsAreReadOnceTheSphereRests) {
  // The heights 0.5, 0.3 and 0.52 keep changing, so settling goes on until 0.52 is read again.
  // Reading the start any earlier would store a position the sphere was only passing through.
  world.place("model 2", {{0, 0.5, 0}, {0, 0.3, 0}, {-0.1, 0.52, 0.37}});
  world.place("box 1", {{-0.24, 0.48, 0.34}});
  world.place("model 1", {{0.04, 0.49, 0.33}});
  robot->scene().scene_make(nullptr, nullptr);
  EXPECT_EQ(robot->scene().shape_start(2).y, 0.52);
  EXPECT_EQ(robot->scene().shape_start(0).x, -0.24);
  EXPECT_EQ(robot->scene().shape_start(1).z, 0.33);
  for (int shape = 0; shape < 3; ++shape) EXPECT_TRUE(robot->scene().object_in_scene(shape));
}

TEST_F(robot_test, LayoutsWithoutOneOfEachShapeBuildWhatTheyCan) {
  // Codes that name no shape leave their location empty. Without a sphere the cylinder is watched,
  // and with neither nothing is asked at all. After settling, the starts are read in the order
  // sphere, box, cylinder, skipping absent shapes.
  struct {
    std::vector<double> shapes;
    strings made;   // the models and boxes created, in order
    strings asked;  // the objects queried while building
    bool in_scene[3];
  } cases[] = {
      // Two boxes and a cylinder: the cylinder is waited for instead of a sphere.
      {{0, 0, 1}, {"box", "box", "cyl.x"}, {"model 1", "model 1", "box 1", "model 1"}, {true, true, false}},
      {{1, 5, 0}, {"cyl.x", "box"}, {"model 1", "model 1", "box 1", "model 1"}, {true, true, false}},
      {{0, -1, 2.0}, {"box", "ball.x"}, {"model 1", "model 1", "model 1", "box 1"}, {true, false, true}},
      {{7, 7, 7}, {}, {}, {false, false, false}},
  };
  for (const auto& c : cases) {
    world.commands.clear();
    world.queries.clear();
    robot->scene().world_clear();
    // world_clear itself sends "world del all", which would otherwise appear in the list of things
    // made. Its restart of the numbering is what makes the first model "model 1" in each case.
    world.commands.clear();
    vector_owner shapes = make_vector(3);
    for (std::size_t i = 0; i < 3; ++i) gsl_vector_set(shapes.get(), i, c.shapes[i]);
    robot->scene().scene_make(shapes.get(), nullptr);
    strings made;
    // Word 2 of a creation command is "box" or "model"; for a model, word 3 is the file that tells
    // cylinder from sphere.
    for (const bottle& b : world.commands) made.push_back(b.get(2).text == "model" ? b.get(3).text : b.get(2).text);
    EXPECT_EQ(made, c.made);
    EXPECT_EQ(world.asked(), c.asked);
    for (int s = 0; s < 3; ++s) EXPECT_EQ(robot->scene().object_in_scene(s), c.in_scene[s]) << s;
  }
}

TEST_F(robot_test, SettlingAnUnsetModelAsksNothing) {
  // Index -1 stands for a model that was not made. It has to be caught before the first query and
  // the first wait.
  robot->scene().object_settle("model", -1);
  EXPECT_TRUE(world.queries.empty());
  EXPECT_TRUE(world.clock_.delays.empty());
}

TEST_F(robot_test, ALayoutOfTheWrongLengthIsRefused) {
  vector_owner four = vector_of({0, 1, 2, 0});
  testing::internal::CaptureStdout();
  robot->scene().scene_make(four.get(), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: a layout needs 3 shape codes, not 4 (scene_make)\n");
  // The refused layout leaves the stored shapes as they were, here still the default one.
  EXPECT_EQ(values_of(robot->scene().shapes()), (std::vector<double>{1, 2, 0}));
}

TEST_F(robot_test, ASilentSimulatorReadsAsZeroAndIsReportedOnce) {
  world.world_answers = false;
  // The scripted position is not zero, so the zeros checked below can only come from the missing
  // reply.
  world.place("model 2", {{1, 2, 3}});
  testing::internal::CaptureStdout();
  robot->scene().scene_make(nullptr, nullptr);
  point3 p = robot->scene().object_get("model", 2);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "ERROR: no reply from the simulator (world get model 2)\n");
  EXPECT_TRUE(robot->link_lost());
  EXPECT_EQ(p.x, 0.0);
  EXPECT_EQ(p.y, 0.0);
  EXPECT_EQ(p.z, 0.0);
  EXPECT_EQ(world.clock_.delays.size(), 1u);
}

TEST_F(robot_test, ALostLinkEndsTheSettlingOfARollingSphere) {
  // The sphere never rests; the simulator falls silent after the third wait.
  std::deque<point3> rolling;
  // Each reading is 0.001 lower than the last, ten times the change that counts as resting, so
  // height alone cannot end the wait during these readings.
  for (int i = 0; i < 100; ++i) rolling.push_back({0, 0.5 - 0.001 * i, 0});
  world.positions["model 2"] = rolling;
  world.clock_.on_delay = [&] {
    if (world.clock_.delays.size() == 3) world.world_answers = false;
  };
  testing::internal::CaptureStdout();
  robot->scene().object_settle("model", 2);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(robot->link_lost());
  // After the third wait the silent simulator reads as 0, a drop of 0.498 from the last height.
  // Judged by height the sphere is still moving and a fourth wait would follow; the count of three
  // shows that the lost link ends the loop.
  EXPECT_EQ(world.clock_.delays.size(), 3u);
}

}  // namespace
