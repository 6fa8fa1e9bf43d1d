// The world's physics: the default scene settling, objects falling, the
// table holding the hand, the skin, pushes and determinism.
#include "world/hand_skin.h"
#include "tests/support/reach_demo.h"
#include "world/scene_settle.h"
#include "world/standard_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr double table_top = 0.43;

struct settled_scene : ::testing::Test {
  void SetUp() override { settle_seconds = build_default_scene(world); }
  vec3 where(int object) { return world.object_pose(world.objects()[object]).t; }
  sim_world world;
  double settle_seconds = 0.0;
};

TEST_F(settled_scene, ObjectsRestUprightOnTheTableNearTheirDropPoints) {
  EXPECT_LT(settle_seconds, 3.0);
  // Objects 1 to 3: cylinder at location 0, sphere at 1, box at 2.
  const double half_height[3] = {0.045, 0.04, 0.0475};
  for (int location = 0; location < 3; ++location) {
    const world_object& o = world.objects()[location + 1];
    rigid pose = world.object_pose(o);
    vec3 drop = drop_point(location);
    EXPECT_NEAR(pose.t.x, drop.x, 0.01) << location;
    EXPECT_NEAR(pose.t.z, drop.z, 0.01) << location;
    EXPECT_NEAR(pose.t.y, table_top + half_height[location], 0.003) << location;
    // Upright: the cylinder's own axis (z) and the box's y stay vertical.
    vec3 up = o.shape == solid_shape::cylinder ? pose.axis(2) : pose.axis(1);
    if (o.shape != solid_shape::sphere) {
      EXPECT_GT(std::fabs(up.y), 0.999) << location;
    }
  }
  // The table never moves, and nothing moves on it when left alone.
  vec3 before[4];
  for (int i = 0; i < 4; ++i) before[i] = where(i);
  world.advance(2.0);
  for (int i = 0; i < 4; ++i) EXPECT_LT(norm(where(i) - before[i]), 1e-4) << i;
  EXPECT_EQ(norm(where(0) - table_centre), 0.0);
}

TEST_F(settled_scene, SkinIsQuietAtHomeAndEveryReadIsOneStep) {
  bottle message;
  const auto steps = world.steps();
  world.skin_read(message);
  EXPECT_EQ(world.steps(), steps + 1);
  ASSERT_EQ(message.size(), 192u);
  for (const bottle_value& v : message.values()) EXPECT_EQ(v.as_double(), 0.0);
}

TEST_F(settled_scene, HandStopsAtTheTableAndFeelsIt) {
  // Straight down into the table top in front of the objects.
  world.delete_all();
  world.make_box(table_size, table_centre, table_colour, true);
  const double down[max_joints] = {-30, 20, 0, 16};
  move_and_wait(world, body_part::right_arm, down);
  EXPECT_FALSE(world.joints(body_part::right_arm).done());
  EXPECT_LE(world.physics().arm_press(world.arm()), 0.002);
  const double* now = world.joints(body_part::right_arm).positions();
  const double held[4] = {now[0], now[1], now[2], now[3]};
  world.advance(1.0);
  for (int j = 0; j < 4; ++j) EXPECT_NEAR(now[j], held[j], 0.01) << j;
  // The middle fingertip, lowest of the hand, meets the table: its block of
  // the skin feels it, the index fingertip's (the first value) does not.
  bottle message;
  world.skin_read(message);
  EXPECT_EQ(message.get(0).as_double(), 0.0);
  EXPECT_EQ(message.get(hand_skin_block).as_double(), 255.0);
  EXPECT_EQ(message.get(2 * hand_skin_block - 1).as_double(), 255.0);
  EXPECT_EQ(message.get(191).as_double(), 0.0);
}

TEST(WorldPhysics, ObjectsFallOnWhatIsBelowThem) {
  sim_world world;
  world.make_box(table_size, table_centre, table_colour, true);
  world.make_box({0.05, 0.05, 0.05}, {0.0, 0.9, 0.6}, {1, 0, 0}, false);  // above the table
  world.make_box({0.05, 0.05, 0.05}, {0.0, 0.9, -0.5}, {1, 0, 0}, false);  // beside it
  world.advance(2.0);
  vec3 on_table, on_floor;
  ASSERT_TRUE(world.position(object_kind::box, 1, on_table));
  ASSERT_TRUE(world.position(object_kind::box, 2, on_floor));
  EXPECT_NEAR(on_table.y, table_top + 0.025, 0.002);
  EXPECT_NEAR(on_floor.y, 0.025, 0.002);
  EXPECT_NEAR(on_table.x, 0.0, 1e-6);
}

TEST(WorldPhysics, SameCommandsGiveTheSameWorldStepForStep) {
  auto run = [](sim_world& world) {
    build_default_scene(world);
    const double sweep[max_joints] = {-59, 12, 17, 22};  // through the sphere's place
    move_and_wait(world, body_part::right_arm, sweep);
    world.advance(0.5);
    std::vector<double> state;
    for (const world_object& o : world.objects()) {
      rigid p = world.object_pose(o);
      state.insert(state.end(), {p.t.x, p.t.y, p.t.z, p.r[0][0], p.r[1][2]});
    }
    vec3 h = world.right_hand();
    state.insert(state.end(), {h.x, h.y, h.z, world.now()});
    return state;
  };
  sim_world a, b;
  std::vector<double> first = run(a);
  EXPECT_EQ(first, run(b));
  a.reset();
  EXPECT_EQ(first, run(a));
}

// While every object sleeps the engine is not stepped and the arm's bodies
// follow only when asked for; every bit of the world must stay what the
// engine's steps give, through rests, sweeps and the pushes that follow
// them. The arm's bodies are looked at now and then only, so that they
// catch up over many steps at once.
TEST(WorldPhysics, StepsWithoutTheEngineLeaveTheWorldAsTheEngineWould) {
  sim_world fast, engine;
  engine.physics().always_step_engine(true);
  int differing = 0, checked = 0;
  auto compare = [&](const char* phase, bool arm_too) {
    ++checked;
    std::vector<rigid> a, b;
    for (const world_object& o : fast.objects()) a.push_back(fast.object_pose(o));
    for (const world_object& o : engine.objects()) b.push_back(engine.object_pose(o));
    for (int s = 0; s < arm_segment_count && arm_too; ++s) {
      a.push_back(fast.physics().arm_solid_pose(s));
      b.push_back(engine.physics().arm_solid_pose(s));
    }
    const bool same = a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(rigid)) == 0 &&
                      fast.skin_contacts() == engine.skin_contacts();
    if (!same && differing++ == 0) ADD_FAILURE() << "the worlds part at step " << fast.steps() << " (" << phase << ")";
  };
  auto both = [&](auto&& what, const char* phase, bool arm_too) {
    what(fast);
    what(engine);
    compare(phase, arm_too);
  };
  both([](sim_world& w) { build_default_scene(w); }, "scene", true);
  // Rest, then sweeps through the sphere's and the box's places with rests
  // between them, each followed step by step.
  const double postures[][max_joints] = {
      {-59, 12, 17, 22}, {-20, 30, 0, 60}, {-59, 12, 17, 22}, {-45, 20, -30, 40}, {-10, 10, 0, 16}};
  both([](sim_world& w) { w.advance(1.0); }, "rest", false);
  for (const auto& posture : postures) {
    both([&](sim_world& w) { w.joints(body_part::right_arm).position_move(posture); }, "command", false);
    for (int i = 0; i < 300; ++i) both([](sim_world& w) { w.step(); }, "motion", i % 37 == 36);
  }
  compare("end", true);
  EXPECT_EQ(differing, 0) << "of " << checked << " steps";
  // The sweeps pushed something, so the comparison went through contacts.
  bool moved = false;
  sim_world untouched;
  build_default_scene(untouched);
  for (std::size_t i = 0; i < fast.objects().size(); ++i)
    moved = moved || norm(fast.object_pose(fast.objects()[i]).t - untouched.object_pose(untouched.objects()[i]).t) > 0.01;
  EXPECT_TRUE(moved);
}

double determinant(const rigid& f) {
  const double(&r)[3][3] = f.r;
  return r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
         r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
}

// The solver must hold each arm box exactly where the kinematics put it: a
// frame it cannot represent (a reflection) turns into some other rotation.
TEST(WorldPhysics, ArmSolidsSitWhereTheKinematicsPutThem) {
  // Every joint of the arm is commanded: the first seven as given, the rest 0.
  const double postures[][max_joints] = {
      {25, 10, -12, 106, 0, 0, 0}, {-60, 40, 30, 50, 40, -20, 10}, {-20, 80, -30, 90, -60, 15, -15}, {0, 20, 60, 20, 0, 0, 0}};
  for (const auto& posture : postures) {
    sim_world world;
    world.joints(body_part::right_arm).position_move(posture);
    world.advance(3.0);
    for (int s = 0; s < arm_segment_count; ++s) {
      const arm_box& box = world.arm().box[s];
      EXPECT_NEAR(determinant(box.pose), 1.0, 1e-9) << "segment " << s;
      const rigid solid = world.physics().arm_solid_pose(s);
      double worst = 0.0;
      for (int c = 0; c < 8; ++c) {
        const vec3 corner = {(c & 1 ? 0.5 : -0.5) * box.size.x, (c & 2 ? 0.5 : -0.5) * box.size.y,
                             (c & 4 ? 0.5 : -0.5) * box.size.z};
        worst = std::max(worst, norm(box.pose.apply(corner) - solid.apply(corner)));
      }
      EXPECT_LT(worst, 0.001) << "segment " << s << " at posture " << posture[0] << " " << posture[1];
    }
  }
}

// The search and its replay: for each location the hand touches the object
// (the skin feels it) and a push displaces it while the others stay.
TEST(WorldPhysics, ArmTouchesAndPushesEachObject) {
  for (int location = 0; location < 3; ++location) {
    reach_demo d = demonstrate_reach(location, 4.0);
    ASSERT_TRUE(d.touch_found) << location;
    EXPECT_TRUE(d.skin) << location;
    EXPECT_LE(d.touch_moved, 0.01) << location;
    ASSERT_TRUE(d.push_found) << location;
    EXPECT_GT(d.target_moved, 0.01) << location;
    EXPECT_LE(d.others_moved, 0.01) << location;
    std::printf("location %d: approach %g %g %g %g, touch %g %g %g %g (index fingertip %.3f from the centre), "
                "push %g %g %g %g moves it %.3f\n",
                location, d.approach[0], d.approach[1], d.approach[2], d.approach[3], d.touch[0], d.touch[1],
                d.touch[2], d.touch[3], d.tip_distance, d.push[0], d.push[1], d.push[2], d.push[3], d.target_moved);
  }
}

}  // namespace
