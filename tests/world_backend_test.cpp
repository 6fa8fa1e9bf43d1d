// The built-in backend behind the link seam: devices, port names, clock,
// skin and the backend selection.
#include "driver/link_select.h"
#include "numerics/command_line.h"
#include "link/link.h"
#include "world/builtin_backend.h"
#ifdef GROUNDLAB_HAVE_YARP
#include "yarp/yarp_backend.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

TEST(BuiltinBackend, OpensTheFourControlBoardsAndNothingElse) {
  sim_world world;
  builtin_backend backend(world);
  // An axes value of 0 marks a pair of device and remote name that must give a null board; the
  // other rows give the joint count the board has to report.
  struct { const char* device; const char* remote; int axes; } cases[] = {
      {"remote_controlboard", "/icubSim/head", 6},      {"remote_controlboard", "/icubSim/torso", 3},
      {"remote_controlboard", "/icubSim/left_arm", 16}, {"remote_controlboard", "/icubSim/right_arm", 16},
      {"remote_controlboard", "/icubSim/legs", 0},      {"remote_controlboard", "", 0},
      {"controlboard", "/icubSim/head", 0},              {"", "/icubSim/head", 0},
  };
  for (const auto& c : cases) {
    auto board = backend.open_control_board(c.device, "/sim/x", c.remote);
    if (c.axes == 0) {
      EXPECT_EQ(board, nullptr) << c.device << " " << c.remote;
      continue;
    }
    ASSERT_NE(board, nullptr) << c.remote;
    int axes = 0;
    EXPECT_TRUE(board->getAxes(&axes));
    EXPECT_EQ(axes, c.axes);
  }
  EXPECT_NE(backend.known_devices().find("remote_controlboard"), std::string::npos);
}

// Moves one torso joint through the board interface and follows it with the backend's clock. The
// world is declared before the backend, here and in the tests below, so it outlives the backend
// working on it.
TEST(BuiltinBackend, BoardsDriveTheWorldsJointsOnTheWorldsClock) {
  sim_world world;
  builtin_backend backend(world);
  auto torso = backend.open_control_board("remote_controlboard", "/sim/torso", "/icubSim/torso");
  const double acc[3] = {20, 20, 20};
  EXPECT_TRUE(torso->setRefAccelerations(acc));
  EXPECT_TRUE(torso->setRefSpeed(2, 20));
  // The torso has axes 0 to 2, so 3 is the first index out of range.
  EXPECT_FALSE(torso->setRefSpeed(3, 20));
  const double target[3] = {0, 0, 20};
  EXPECT_TRUE(torso->positionMove(target));
  // Starts as true, so the false expected below must have been written by checkMotionDone.
  bool done = true;
  torso->checkMotionDone(&done);
  EXPECT_FALSE(done);
  const double start = backend.clock().now();
  while (!done) {
    torso->checkMotionDone(&done);
    // The delay is what lets simulated time pass between two checks; the joint needs that time to
    // reach its target.
    backend.clock().delay(0.1);
  }
  // A tolerance of 0.0 demands equality: the backend's clock has to read the world's own time, not
  // a copy that drifts.
  EXPECT_NEAR(backend.clock().now() - start, world.now() - start, 0.0);
  double encoders[3];
  torso->getEncoders(encoders);
  EXPECT_NEAR(encoders[2], 20.0, 1.0);
  EXPECT_EQ(encoders[0], 0.0);
}

TEST(BuiltinBackend, BoardsAndWorldCommandsRefuseValuesThatAreNotFinite) {
  sim_world world;
  builtin_backend backend(world);
  auto torso = backend.open_control_board("remote_controlboard", "/sim/torso", "/icubSim/torso");
  // One bad value among finite ones must refuse the whole move, whether it is a NaN in the middle
  // or an infinity in front.
  const double targets[][3] = {{0, std::nan(""), 20}, {HUGE_VAL, 0, 0}};
  for (const auto& t : targets) {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(torso->positionMove(t));
    const std::string said = testing::internal::GetCapturedStdout();
    // rfind with position 0 matches only at the start, so this is a prefix test; the number and
    // wording after "value " stay open. The newline count then holds the message to one line.
    EXPECT_EQ(said.rfind("ERROR: the world refuses joint targets for /icubSim/torso: value ", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
  // Starts as false, the opposite of what is expected, so the call has to set it.
  bool done = false;
  torso->checkMotionDone(&done);
  EXPECT_TRUE(done);  // no target was taken

  // Builds a box command with nine numbers, where size is the first and x the fourth, so that a
  // bad value can be placed in either group while the rest stay finite.
  const auto command = [](double size, double x) {
    bottle b;
    b.add_string("world").add_string("mk").add_string("box");
    for (double v : {size, 0.1, 0.1, x, 0.5, 0.3, 1.0, 0.0, 0.0}) b.add_double(v);
    return b;
  };
  for (const bottle& b : {command(std::nan(""), 0.0), command(0.1, -HUGE_VAL)}) {
    bottle reply;
    world.execute(b, reply);
    EXPECT_EQ(reply.to_string(), "fail mk box and sbox take finite numbers") << b.to_string();
  }
  bottle model, reply;
  model.add_string("world").add_string("mk").add_string("model").add_string("cyl.x").add_string("red.bmp");
  model.add_double(0.0).add_double(std::nan("")).add_double(0.3);
  world.execute(model, reply);
  EXPECT_EQ(reply.get(0).text, "fail");
  // Covers the three refused commands together: a fail reply must also leave no object behind.
  EXPECT_TRUE(world.objects().empty());
}

TEST(BuiltinBackend, PortsReachTheWorldOnlyUnderTheSimulatorsNames) {
  sim_world world;
  builtin_backend backend(world);
  bottle make, get, reply;
  make.add_string("world").add_string("mk").add_string("model").add_string("ball.x").add_string("red.bmp");
  make.add_double(0.0).add_double(0.9).add_double(0.4);
  get.add_string("world").add_string("get").add_string("model").add_int(1);

  // A port opened to an unknown name is still an object that can be sent to, but the message must
  // not arrive. This goes before the correct name, so the count of 0 cannot be confused with the
  // later success.
  backend.open_world_port("/sim/world", "/icubSim/wrong")->send(make);
  EXPECT_EQ(world.count(object_kind::model), 0);
  backend.open_world_port("/sim/world", "/icubSim/world")->send(make);
  EXPECT_EQ(world.count(object_kind::model), 1);

  // Asks for model 1, which the send above created, so a refusal here comes from the port name and
  // not from a missing object.
  EXPECT_FALSE(backend.open_world_rpc("/sim/worldrpc", "/nowhere")->query(get, reply));
  EXPECT_EQ(reply.size(), 0u);
  EXPECT_TRUE(backend.open_world_rpc("/sim/worldrpc", "/icubSim/world")->query(get, reply));
  EXPECT_EQ(reply.size(), 3u);

  bottle skin;
  EXPECT_FALSE(backend.open_skin("/sim/rhand_touch", {"/icubSim/skin/left_hand"})->read(skin));
  // Taken after the refused read, so the difference checked below belongs to the successful read
  // alone: one read advances the world by exactly one step.
  const auto steps = world.steps();
  EXPECT_TRUE(backend.open_skin("/sim/rhand_touch", {"/icubSim/skin/right_hand"})->read(skin));
  EXPECT_EQ(skin.size(), 192u);
  EXPECT_EQ(world.steps(), steps + 1);
  // The newer simulators' name serves the same stream.
  EXPECT_TRUE(backend.open_skin("/sim/rhand_touch", {"/icubSim/skin/left_hand", "/icubSim/skin/right_hand_comp"})
                  ->read(skin));
  EXPECT_EQ(skin.size(), 192u);

  rgb_frame frame;
  // Connecting to the wrong name raises no error; the failure shows only when a frame is read.
  auto wrong = backend.open_camera("/sim/image/in", "/icubSim/cam/left");
  wrong->connect();
  EXPECT_FALSE(wrong->read(frame));
  auto camera = backend.open_camera("/sim/image/in", "/icubSim/cam/right");
  EXPECT_FALSE(camera->read(frame));  // not connected yet
  camera->connect();
  EXPECT_TRUE(camera->read(frame));
  EXPECT_EQ(frame.width, 320);
  // The same camera has just delivered a frame, so the failed read after this shows that
  // disconnect takes effect.
  camera->disconnect();
  EXPECT_FALSE(camera->read(frame));
}

TEST(LinkSelect, BuiltinAndYarpWhereTheBuildHasIt) {
  // Each program that asks gets a backend of its own, the built-in one with
  // a world of its own.
  const std::unique_ptr<link_backend> first = backend_named("builtin"), second = backend_named("builtin");
  // The cast gives null for another backend type, and the ASSERT below then ends the test before
  // either pointer is used.
  auto* a = dynamic_cast<builtin_backend*>(first.get());
  auto* b = dynamic_cast<builtin_backend*>(second.get());
  ASSERT_TRUE(a && b);
  // Both backends are still alive here, so different addresses prove two separate worlds.
  EXPECT_NE(&a->world(), &b->world());
#ifdef GROUNDLAB_HAVE_YARP
  testing::internal::CaptureStderr();
  const std::unique_ptr<link_backend> yarp = backend_named("yarp");
  EXPECT_NE(dynamic_cast<yarp_backend*>(yarp.get()), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
#else
  // Refused as a bad --world is (driver/link_select.h).
  EXPECT_THROW(backend_named("yarp"), usage_error);
#endif
  // Stands outside the conditional: an unknown name must throw whether or not the build has YARP.
  EXPECT_THROW(backend_named("moon"), usage_error);
}

}  // namespace
