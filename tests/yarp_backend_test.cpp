// The YARP backend end to end: a robot in this process drives
// groundlab-world over a private name server on loopback, and gives up in
// bounded time when no simulator, or a silent one, is behind the names.
#ifndef GROUNDLAB_HAVE_YARP

#include <gtest/gtest.h>

// Drives the same robot calls through the YARP backend and, for reference, through the built-in
// world, then removes or silences the simulator and measures how long calls block. Without
// GROUNDLAB_HAVE_YARP one skipped test takes the place of the others. Those others build a
// yarp_test_network first, because its constructor sets the environment and starts the name server
// that the later YARP objects need. Where a test captures stdout, the robot or skin objects sit in
// an inner block, so that what they print while being destroyed is captured too. Waits are judged
// against yarp_backend::reply_timeout, and error lines are counted exactly.
TEST(YarpBackend, NeedsYarp) { GTEST_SKIP() << "YARP not found in this build: the YARP backend tests are skipped"; }

#else

#include "robot/sim_robot.h"
#include "yarp/yarp_backend.h"
#include "tests/robot_fixture.h"
#include "tests/yarp_network.h"
#include "vision/objects_image_get.h"
#include "vision/display.h"
#include "world/builtin_backend.h"
#include "world/table_picture.h"
#include "tests/support/seconds_since.h"

#include <yarp/os/Bottle.h>
#include <yarp/os/BufferedPort.h>
#include <yarp/os/ConnectionReader.h>
#include <yarp/os/Network.h>
#include <yarp/os/PortReader.h>
#include <yarp/os/RpcServer.h>
#include <yarp/os/Time.h>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// Compares axis by axis, so the tolerance bounds each coordinate and not the distance: with 0.01,
// a point off by 0.01 on all three axes still passes though it lies about 0.017 away. A failure is
// reported at these lines, so `what` is what tells the calls apart.
void expect_near(const point3& a, const point3& b, double tolerance, const char* what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

TEST(YarpBackend, RobotOverYarpBuildsAndSeesTheSameSceneAsTheBuiltinWorld) {
  yarp_test_network net;
  ASSERT_TRUE(net.ready()) << net.problem();
  ASSERT_TRUE(net.start_world()) << net.problem();
  scratch_dir work;
  ASSERT_TRUE(write_png(table_picture(), work.file("table.png")));
  working_dir in_work(work.path());
  display_windows_allow(false);

  // The same operations on the built-in world in this process are the
  // reference.
  sim_world world;
  builtin_backend builtin(world);
  sim_robot reference(builtin);
  reference.scene_reset();
  reference.scene().scene_make(nullptr, nullptr);
  // Read before arm_set moves the reference arm; the home comparison further down needs the pose
  // from before the move.
  const vector_owner reference_home = reference.body().arm_get(3, 7);
  const vector_owner target = vector_of({-40, 30, 10, 70, 0, 0, 0});
  // The reference arm is already at the target when the object positions are compared below, while
  // the YARP arm is still at home. A new target must therefore not push any object, or those
  // comparisons fail.
  reference.body().arm_set(target.get(), 3);

  testing::internal::CaptureStdout();
  {
    yarp_backend backend;
    sim_robot robot(backend);
    EXPECT_TRUE(robot.body().part_open(0));
    EXPECT_TRUE(robot.body().part_open(1));
    // Part 2 is expected to be refused even with the simulator up, and without printing "Device
    // not available", which the end of this test rules out.
    EXPECT_FALSE(robot.body().part_open(2));
    ASSERT_TRUE(robot.body().part_open(3));

    robot.scene_reset();
    robot.scene().scene_make(nullptr, nullptr);
    // Objects rest where the built-in world puts them (to within the small
    // differences of stepping in real time).
    expect_near(robot.scene().object_get("box", 1), reference.scene().object_get("box", 1), 0.01, "box");
    // Each scene is asked for its own index, so the two need not number their models alike.
    expect_near(robot.scene().object_get("model", robot.scene().cyl_index()), reference.scene().object_get("model", reference.scene().cyl_index()), 0.01,
                "cylinder");
    expect_near(robot.scene().object_get("model", robot.scene().ball_index()),
                reference.scene().object_get("model", reference.scene().ball_index()), 0.01, "sphere");
    expect_near(robot.scene().shape_start(0), reference.scene().shape_start(0), 0.01, "box start");
    EXPECT_EQ(robot.body().touch_get(), 0);

    const vector_owner home = robot.body().arm_get(3, 7);
    // Fatal, because the loop below would otherwise read elements through a null vector.
    ASSERT_NE(home, nullptr);
    for (std::size_t i = 0; i < 7; ++i)
      EXPECT_NEAR(gsl_vector_get(home.get(), i), gsl_vector_get(reference_home.get(), i), 1.5) << i;

    robot.body().arm_set(target.get(), 3);
    const vector_owner reached = robot.body().arm_get(3, 7), expected = reference.body().arm_get(3, 7);
    ASSERT_NE(reached, nullptr);
    for (std::size_t i = 0; i < 7; ++i)
      EXPECT_NEAR(gsl_vector_get(reached.get(), i), gsl_vector_get(expected.get(), i), 2.0) << i;
    expect_near(robot.body().hand_get(), reference.body().hand_get(), 0.02, "hand");

    // The two pictures are not compared pixel by pixel: both must show something, and the YARP one
    // must be 60 wide and 20 high, which makes 1200 values.
    const cv::Mat image = objects_image_get(robot), reference_image = objects_image_get(reference);
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(image.cols, 60);
    EXPECT_EQ(image.rows, 20);
    EXPECT_GT(cv::countNonZero(image), 0);
    EXPECT_GT(cv::countNonZero(reference_image), 0);
    EXPECT_FALSE(robot.link_lost());
  }
  const std::string said = testing::internal::GetCapturedStdout();
  // Failures inside the captured block were printed into it.
  if (HasFailure()) std::fputs(said.c_str(), stdout);
  EXPECT_EQ(said.find("ERROR"), std::string::npos) << said;
  EXPECT_EQ(said.find("Device not available"), std::string::npos) << said;
}

TEST(YarpBackend, WithoutSimulatorConstructionGoesOnAndTheFirstQueryEndsTheLink) {
  yarp_test_network net;
  ASSERT_TRUE(net.ready()) << net.problem();
  const auto start = std::chrono::steady_clock::now();
  testing::internal::CaptureStdout();
  {
    yarp_backend backend;
    sim_robot robot(backend);
    // All four opens fail, yet the count below expects three device lists: part 2 is refused
    // without one, as it is when a simulator runs.
    for (int part = 0; part < 4; ++part) EXPECT_FALSE(robot.body().part_open(part)) << part;
    robot.scene_reset();
    robot.scene().scene_make(nullptr, nullptr);
    EXPECT_TRUE(robot.link_lost());
    // With the link lost the query still returns, giving 0 as its value, and the count of one
    // below shows that it adds no second error line.
    EXPECT_EQ(robot.body().touch_get(), 0);
  }
  const std::string said = testing::internal::GetCapturedStdout();
  // Failures inside the captured block were printed into it.
  if (HasFailure()) std::fputs(said.c_str(), stdout);
  EXPECT_EQ(count_of(said, "Device not available.  Here are the known devices:\n"), 3) << said;
  EXPECT_NE(said.find("remote_controlboard"), std::string::npos) << "the known devices are listed";
  EXPECT_EQ(count_of(said, "ERROR: no reply from the simulator"), 1) << said;
  EXPECT_LT(seconds_since(start), 60.0);
}

// Reads each command and answers only after longer than the client waits.
class slow_reader : public yarp::os::PortReader {
 public:
  // The late answer is well formed, three zeros, so lateness is the only thing wrong with it. The
  // delay runs 2 s past the client's limit, and the writer is checked because a sender that wants
  // no reply provides none.
  bool read(yarp::os::ConnectionReader& connection) override {
    yarp::os::Bottle in;
    if (!in.read(connection)) return false;
    yarp::os::Time::delay(yarp_backend::reply_timeout + 2.0);
    yarp::os::Bottle out;
    for (int i = 0; i < 3; ++i) out.addFloat64(0);
    if (connection.getWriter() != nullptr) out.write(*connection.getWriter());
    return true;
  }
};

TEST(YarpBackend, ASilentSimulatorEndsWorldQueriesAndSkinReadsAfterTheTimeout) {
  yarp_test_network net;
  ASSERT_TRUE(net.ready()) << net.problem();
  yarp::os::Network network;
  // Declared before the port that calls it, so it is destroyed after that port.
  slow_reader reader;
  yarp::os::RpcServer world_port;
  world_port.setReader(reader);
  ASSERT_TRUE(world_port.open("/icubSim/world"));
  yarp::os::BufferedPort<yarp::os::Bottle> skin;  // never writes
  ASSERT_TRUE(skin.open("/icubSim/skin/right_hand"));

  testing::internal::CaptureStdout();
  {
    yarp_backend backend;
    sim_robot robot(backend);
    auto start = std::chrono::steady_clock::now();
    robot.scene().object_get("box", 1);
    const double query_wait = seconds_since(start);
    EXPECT_TRUE(robot.link_lost());
    // The lower bound proves that the call really waited, since an immediate connection failure
    // would also set link_lost; half a second is left for timer slack.
    EXPECT_GE(query_wait, yarp_backend::reply_timeout - 0.5);
    EXPECT_LT(query_wait, yarp_backend::reply_timeout + 5.0);

    start = std::chrono::steady_clock::now();
    // The link is already lost here, yet the skin read is expected to wait out a time limit of its
    // own.
    EXPECT_EQ(robot.body().touch_get(), 0);
    const double skin_wait = seconds_since(start);
    EXPECT_GE(skin_wait, yarp_backend::reply_timeout - 0.5);
    EXPECT_LT(skin_wait, yarp_backend::reply_timeout + 5.0);
  }
  const std::string said = testing::internal::GetCapturedStdout();
  // Failures inside the captured block were printed into it.
  if (HasFailure()) std::fputs(said.c_str(), stdout);
  EXPECT_EQ(count_of(said, "ERROR: no reply from the simulator (world get box 1)\n"), 1) << said;
  // This shorter text also matches the line counted above, so a count of one means that the skin
  // timeout printed no such line.
  EXPECT_EQ(count_of(said, "ERROR: no reply"), 1) << said;
  world_port.close();
  skin.close();
}

// A simulator that publishes the skin only under its newer name: the backend
// reads it from there and says so once per connection.
TEST(YarpBackend, TheSkinIsReadFromWhicheverNameTheSimulatorHas) {
  yarp_test_network net;
  ASSERT_TRUE(net.ready()) << net.problem();
  yarp::os::Network network;
  yarp_backend backend;
  auto network_link = backend.open_network();
  const std::vector<std::string> names = {"/icubSim/skin/right_hand", "/icubSim/skin/right_hand_comp"};
  yarp::os::BufferedPort<yarp::os::Bottle> comp;
  ASSERT_TRUE(comp.open(names[1]));
  std::atomic<bool> writing{true};
  // Publishes about 50 times a second for as long as the test reads, because a message written
  // before the backend has connected would not reach it.
  std::thread writer([&] {
    while (writing) {
      yarp::os::Bottle& b = comp.prepare();
      // prepare() may hand back a buffer used before; without the clear, values would pile up and
      // the size check of one would fail.
      b.clear();
      b.addFloat64(7.0);
      comp.write();
      yarp::os::Time::delay(0.02);
    }
  });
  testing::internal::CaptureStdout();
  bottle message;
  {
    auto skin = backend.open_skin("/sim/rhand_touch", names);
    EXPECT_TRUE(skin->read(message));
    // A second reader under another local name, while the first is still open. The expected output
    // holds a single line for both, so this open must not repeat it.
    auto again = backend.open_skin("/sim/rhand_touch2", names);
    EXPECT_TRUE(again->read(message));
  }
  const std::string said = testing::internal::GetCapturedStdout();
  // The thread must have ended before the port it writes to is closed.
  writing = false;
  writer.join();
  comp.close();
  ASSERT_EQ(message.size(), 1u);
  EXPECT_EQ(message.get(0).as_double(), 7.0);
  EXPECT_EQ(said, "skin: reading /icubSim/skin/right_hand_comp (the name server has no /icubSim/skin/right_hand)\n");
}

// A simulator that freezes with its ports open: every control-board call
// gives up after the time limit with one line, and the robot can still be
// torn down.
TEST(YarpBackend, AFrozenSimulatorEndsControlBoardCallsAfterTheTimeout) {
  yarp_test_network net;
  ASSERT_TRUE(net.ready()) << net.problem();
  ASSERT_TRUE(net.start_world()) << net.problem();
  scratch_dir work;
  working_dir in_work(work.path());
  testing::internal::CaptureStdout();
  auto start = std::chrono::steady_clock::now();
  {
    yarp_backend backend;
    sim_robot robot(backend);
    // Opened while the world still runs, so that the freeze hits a call on a working connection
    // and not the opening.
    ASSERT_TRUE(robot.body().part_open(1));
    net.freeze_world(true);
    start = std::chrono::steady_clock::now();
    vector_owner target = make_vector(3);
    gsl_vector_set(target.get(), 2, 10.0);
    robot.body().part_set(target.get(), 1);
    const double waited = seconds_since(start);
    EXPECT_TRUE(robot.link_lost());
    EXPECT_GE(waited, yarp_backend::reply_timeout - 0.5);
    EXPECT_LT(waited, 2 * yarp_backend::reply_timeout + 5.0);
    // Restarted as the last statement of the block, so the time taken below covers only the
    // destruction of the robot and the backend, with the world still frozen.
    start = std::chrono::steady_clock::now();
  }
  const double teardown = seconds_since(start);
  net.freeze_world(false);
  const std::string said = testing::internal::GetCapturedStdout();
  if (HasFailure()) std::fputs(said.c_str(), stdout);
  EXPECT_EQ(count_of(said, "ERROR: no reply from the simulator (control board /torso)\n"), 1) << said;
  EXPECT_EQ(count_of(said, "ERROR"), 1) << said;
  EXPECT_LT(teardown, 4 * yarp_backend::reply_timeout + 5.0);
}

}  // namespace

#endif
