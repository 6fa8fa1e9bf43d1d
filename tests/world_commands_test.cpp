// The world's command language: numbering, "del all", replies and failures.
#include "world/arm_kinematics.h"
#include "world/sim_world.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// A bottle from words: numbers with a point are doubles, other numbers
// integers, the rest strings.
bottle parse(const std::string& text) {
  bottle b;
  std::istringstream in(text);
  std::string w;
  // Extraction skips whitespace and never yields an empty word, so a conversion that reads nothing
  // leaves end on a real character and the word cannot pass for a number.
  while (in >> w) {
    char* end = nullptr;
    // A point alone does not make a double: strtod must also use up the whole word. "-0.1" does,
    // while "cyl.x" stops at its first letter, falls through to strtol, stops there too and is
    // added as a string.
    if (w.find('.') != std::string::npos) {
      double d = std::strtod(w.c_str(), &end);
      if (*end == '\0') { b.add_double(d); continue; }
    }
    long i = std::strtol(w.c_str(), &end, 10);
    if (*end == '\0') b.add_int(static_cast<int>(i));
    else b.add_string(w);
  }
  return b;
}

// Each call starts with an empty reply, but the world keeps its objects between calls, so the
// order of commands in a test matters.
bottle run(sim_world& world, const std::string& text) {
  bottle reply;
  world.execute(parse(text), reply);
  return reply;
}

void expect_position(const bottle& reply, double x, double y, double z, double tol = 1e-9) {
  // A failed ASSERT returns from this helper only, which keeps the reads below off a short reply
  // such as "fail" and its reason; the calling test carries on.
  ASSERT_EQ(reply.size(), 3u) << reply.to_string();
  EXPECT_NEAR(reply.get(0).as_double(), x, tol);
  EXPECT_NEAR(reply.get(1).as_double(), y, tol);
  EXPECT_NEAR(reply.get(2).as_double(), z, tol);
}

TEST(WorldCommands, NumberEachKindApartAndRestartAfterDelAll) {
  sim_world world;
  EXPECT_EQ(run(world, "world mk sbox 1.2 0.02 0.92 -0.1 0.42 0.73 1 1 0").to_string(), "ok");
  EXPECT_EQ(run(world, "world mk box 0.1 0.1 0.1 0.3 1.0 0.5 1 0 0").to_string(), "ok");
  run(world, "world mk model cyl.x blue.bmp 0.0 1.5 0.5");
  run(world, "world mk box 0.1 0.1 0.1 -0.3 2.0 0.5 0 1 0");
  run(world, "world mk model ball.x green.bmp 0.2 2.5 0.6");
  // Nothing has moved yet: each reply is the creation point.
  expect_position(run(world, "world get sbox 1"), -0.1, 0.42, 0.73);
  expect_position(run(world, "world get box 1"), 0.3, 1.0, 0.5);
  expect_position(run(world, "world get box 2"), -0.3, 2.0, 0.5);
  expect_position(run(world, "world get model 1"), 0.0, 1.5, 0.5);
  expect_position(run(world, "world get model 2"), 0.2, 2.5, 0.6);
  EXPECT_EQ(run(world, "world get model 3").get(0).text, "fail");
  // objects() runs in creation order across all kinds: sbox, box, cylinder, box, ball. The ball is
  // therefore index 4 here, though the commands call it model 2.
  ASSERT_EQ(world.objects()[4].shape, solid_shape::sphere);
  EXPECT_EQ(world.objects()[4].colour.y, 1.0);

  EXPECT_EQ(run(world, "world del all").to_string(), "ok");
  EXPECT_EQ(run(world, "world get box 1").get(0).text, "fail");
  EXPECT_EQ(run(world, "world get sbox 1").get(0).text, "fail");
  // With the list emptied, the new ball is model 1 again and sits at index 0.
  run(world, "world mk model ball.x red.bmp 0.1 0.9 0.4");
  expect_position(run(world, "world get model 1"), 0.1, 0.9, 0.4);
  EXPECT_EQ(world.objects()[0].colour.x, 1.0);
}

TEST(WorldCommands, AnswerFailAndAReasonToWhatTheyCannotDo) {
  sim_world world;
  // One real box makes the numbers 0, 2 and -1 below miss on either side of the only valid one, 1.
  run(world, "world mk box 0.1 0.1 0.1 0.0 1.0 0.5 1 0 0");
  const char* bad[] = {
      "hello",
      "world",
      "world fly",
      "world mk",
      "world mk box 0.1 0.1 0.1",
      "world mk box 0.1 0.1 0.1 0 1 0.5 1 0 0 7",
      "world mk sbox a b c d e f g h i",
      "world mk cone 0.1 0.1 0.1",
      "world mk model cube.x red.bmp 0.0 0.5 0.3",
      "world mk model cyl.x purple.bmp 0.0 0.5 0.3",
      "world mk model cyl.x red.bmp 0.0 0.5",
      "world del",
      "world del some",
      "world get",
      "world get box",
      "world get box 0",
      "world get box 2",
      "world get box -1",
      "world get model 1",
      "world get sbox 1",
      "world get rhand 1",
      "world get hand",
  };
  for (const char* text : bad) {
    bottle reply = run(world, text);
    ASSERT_EQ(reply.size(), 2u) << text;
    EXPECT_EQ(reply.get(0).text, "fail") << text;
    EXPECT_FALSE(reply.get(1).text.empty()) << text;
  }
  // The refused mk commands must leave nothing behind: the box made at the start is still the only
  // one.
  EXPECT_EQ(world.count(object_kind::box), 1);
  EXPECT_EQ(world.count(object_kind::model), 0);
}

TEST(WorldCommands, ModelsTakeTheirColourFromTheTextureAndGreyWithout) {
  sim_world world;
  EXPECT_EQ(run(world, "world mk model cyl.x 0.0 0.9 0.4").to_string(), "ok");
  EXPECT_EQ(run(world, "world mk model ball.x blue.bmp red.bmp 0.1 0.9 0.4").to_string(), "ok");
  EXPECT_EQ(world.objects()[0].colour.x, world.objects()[0].colour.z);
  // Given two textures, the first decides: blue is full and red stays at zero.
  EXPECT_EQ(world.objects()[1].colour.z, 1.0);
  EXPECT_EQ(world.objects()[1].colour.x, 0.0);
}

TEST(WorldCommands, RightHandIsTheHandPoint) {
  sim_world world;
  world.advance(0.1);
  vec3 h = world.right_hand();
  // Zero tolerance: the reply must carry exactly the doubles that right_hand() returned.
  expect_position(run(world, "world get rhand"), h.x, h.y, h.z, 0.0);
  // The arm starts hanging, the elbow at its lower limit.
  const double torso[3] = {}, arm[7] = {0, 0, 0, 15.5, 0, 0, 0};
  // No move has been commanded, so the start angles still hold after the advance and the
  // kinematics can be evaluated on them directly.
  vec3 expected = right_hand_point(torso, arm);
  EXPECT_NEAR(h.x, expected.x, 1e-12);
  EXPECT_NEAR(h.y, expected.y, 1e-12);
  EXPECT_NEAR(h.z, expected.z, 1e-12);
}

}  // namespace
