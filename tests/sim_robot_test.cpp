/*
 * Runs a sim_robot against a scripted fake backend and checks the exact traffic: devices opened
 * and closed, calls and joint vectors reaching each board, waits taken and lines printed. Most
 * robot_test cases set fields on the fixture's fake boards, such as checks_until_done,
 * encoder_readings or answers_left, start one motion, and then compare what the fakes recorded.
 * The robot_connection cases that need a robot build their own backend, because its settings must
 * be in place before the sim_robot constructor connects. Recorded lists keep growing through a
 * test, so a case that repeats a motion clears them or looks at the last entry only.
 */
#include "tests/robot_fixture.h"

#include <cmath>

namespace {

using strings = std::vector<std::string>;

TEST_F(robot_test, ConstructionOpensInOrderAndDestructionClosesInReverse) {
  EXPECT_EQ(world.events, (strings{"network", "world_port /sim/world /icubSim/world",
                                   "world_rpc /sim/worldrpc /icubSim/world",
                                   "skin /sim/rhand_touch /icubSim/skin/right_hand /icubSim/skin/right_hand_comp",
                                   "camera /sim/image/in /icubSim/cam/right",
                                   "board remote_controlboard /sim/head /icubSim/head",
                                   "board remote_controlboard /sim/torso /icubSim/torso",
                                   "board remote_controlboard /sim/right_arm /icubSim/right_arm"}));
  // Part 2 is the left arm, and no board for it is among the opening events above.
  EXPECT_FALSE(robot->body().part_open(2));
  EXPECT_EQ(values_of(robot->scene().shapes()), (std::vector<double>{1, 2, 0}));
  EXPECT_EQ(values_of(robot->scene().colours()), (std::vector<double>{2, 1, 0}));
  EXPECT_EQ(robot->scene().ball_index(), -1);
  EXPECT_EQ(robot->scene().cyl_index(), -1);
  EXPECT_EQ(robot->scene().model_count(), 0);
  EXPECT_TRUE(world.commands.empty());
  EXPECT_TRUE(world.queries.empty());

  // Accelerations once for all joints, then the speeds joint by joint.
  for (fake_board* b : {&head(), &torso(), &arm()}) {
    // The axis count is asked first; the six-joint head, for example, then gets speeds for joints
    // 0 to 5.
    strings expected{"getAxes", "setRefAccelerations"};
    for (int j = 0; j < b->axes; ++j) expected.push_back("setRefSpeed " + std::to_string(j) + " 20");
    EXPECT_EQ(b->calls, expected) << b->remote;
    EXPECT_EQ(b->accelerations, std::vector<double>(b->axes, 20.0)) << b->remote;
  }

  // Marks where the opening events end, so that only what reset() adds is compared below.
  const std::size_t opened = world.events.size();
  robot.reset();
  // The groups close in reverse: boards first, then the sensors, then the world ports, and the
  // network last. Within the boards, and between skin and camera, the opening order is kept.
  EXPECT_EQ(strings(world.events.begin() + opened, world.events.end()),
            (strings{"close board /icubSim/head", "close board /icubSim/torso", "close board /icubSim/right_arm",
                     "close skin", "close camera", "close world_rpc", "close world_port", "close network"}));
}

TEST(robot_connection, MissingDeviceIsListedAndItsPartRefused) {
  fake_backend world;
  // Has to happen before the robot is built, since the constructor does the connecting.
  world.board_axes.erase("/icubSim/torso");
  world.devices = "remote_controlboard\nfake_motor\n";
  testing::internal::CaptureStdout();
  sim_robot robot(world);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Device not available.  Here are the known devices:\nremote_controlboard\nfake_motor\n");
  EXPECT_TRUE(robot.body().part_open(0));
  EXPECT_FALSE(robot.body().part_open(1));
  EXPECT_TRUE(robot.body().part_open(3));

  // The head still moves; the torso gets one error line instead of a crash.
  testing::internal::CaptureStdout();
  robot.body().posture_set();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "ERROR: no control board for part 1 (part_set)\n");
  // The refusal for the torso does not keep posture_set from commanding the head.
  ASSERT_EQ(world.boards[0]->moves.size(), 1u);
}

TEST(robot_connection, RefusedAccelerationsAreSaidOnceAndEveryBoardStillServes) {
  fake_backend world;
  world.boards_refuse_accelerations = true;
  testing::internal::CaptureStdout();
  sim_robot robot(world);
  // All three boards refuse, yet there is one note, and it names the head, the first board opened.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "note: /icubSim/head does not take reference accelerations; its own acceleration profile applies\n");
  for (int part : {0, 1, 3}) {
    ASSERT_TRUE(robot.body().part_open(part)) << part;
    // The last call being the speed of the last joint shows that setup ran to its end after the
    // refusal; for the head's 6 joints that is "setRefSpeed 5 20".
    EXPECT_EQ(world.boards[part]->calls.back(), "setRefSpeed " + std::to_string(world.boards[part]->axes - 1) + " 20");
  }
}

TEST(robot_connection, GetPortNamesTheFourPartsAndRejectsOthers) {
  const strings names{"/head", "/torso", "/left_arm", "/right_arm"};
  for (int part = 0; part < 4; ++part) EXPECT_EQ(getPort(part), names[part]);
  // One number above the range and one below it; both give an empty name and a message without a
  // line end.
  for (int part : {7, -1}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(getPort(part), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR getPort");
  }
}

TEST_F(robot_test, PartSetCommandsZerosBeyondTheTargetAndPollsUntilDone) {
  // With checks_until_done at 3, three checks find the joints still moving and the fourth finds
  // them done, which makes 4 waits. At 0 the first check already reports done, but its wait is
  // still taken.
  struct {
    int checks_until_done;
    std::size_t waits;
  } cases[] = {{0, 1}, {3, 4}};
  for (const auto& c : cases) {
    head().checks_until_done = c.checks_until_done;
    world.clock_.delays.clear();
    // Five values for a head of six joints: the joint left out is sent to 0, not left where it
    // stands.
    vector_owner target = vector_of({1, 2, 3, 4, 5});
    robot->body().part_set(target.get(), 0);
    EXPECT_EQ(head().moves.back(), (std::vector<double>{1, 2, 3, 4, 5, 0}));
    // Every check is followed by its 0.1 s wait, the one reporting done too.
    EXPECT_EQ(world.clock_.delays, std::vector<double>(c.waits, 0.1));
  }
}

TEST_F(robot_test, PostureAndHomeCommandTheirFixedValues) {
  robot->body().posture_set();
  ASSERT_EQ(head().moves.size(), 1u);
  EXPECT_EQ(head().moves[0], (std::vector<double>{0, 0, 0, -30, 8, 0}));
  ASSERT_EQ(torso().moves.size(), 1u);
  EXPECT_EQ(torso().moves[0], (std::vector<double>{0, 0, 20}));

  robot->body().arm_home(3);
  // A single move in the arm's record also shows that posture_set above did not command the arm.
  ASSERT_EQ(arm().moves.size(), 1u);
  std::vector<double> home(16, 0.0);
  const double first[7] = {25, 10, -12, 106, 0, 0, 0};
  std::copy(first, first + 7, home.begin());
  EXPECT_EQ(arm().moves[0], home);
}

TEST_F(robot_test, ArmSetAtTargetReturnsAfterOneShortWait) {
  arm().checks_until_done = 0;
  vector_owner target = vector_of({10, 20, 30, 40});
  robot->body().arm_set(target.get(), 3);
  EXPECT_EQ(world.clock_.delays, std::vector<double>{0.05});
  // One reading before the wait and one after it: the pair is taken even when the target is
  // already reached.
  EXPECT_EQ(arm().encoder_reads, 2);
  EXPECT_EQ(arm().moves.back(), (std::vector<double>{10, 20, 30, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(robot_test, ArmSetStallTestNeedsAMeanChangeStrictlyBelowTheThreshold) {
  arm().checks_until_done = -1;  // the target is never reached
  // Pairs of readings around each wait; 16 joints, so a change of 0.016 on
  // one joint is a mean of exactly 0.001 and does not count as stalled.
  arm().encoder_readings = {{0.0}, {0.016}, {5.0}, {5.0, 1.0}, {0.0}, {0.0159}};
  vector_owner target = vector_of({90});
  robot->body().arm_set(target.get(), 3);
  // The first pair changes by 0.016 / 16 = 0.001, which is not below the threshold. The second
  // changes only on joint 1, by 1 / 16 = 0.0625. The third gives 0.0159 / 16, just under 0.001,
  // and ends the motion after three waits and six readings.
  EXPECT_EQ(world.clock_.delays, std::vector<double>(3, 0.05));
  EXPECT_EQ(arm().encoder_reads, 6);
  // A stall is an ordinary end of a motion and must not be taken for a lost link.
  EXPECT_FALSE(robot->link_lost());
}

// The guarded move holds the joints at the reading where the skin first
// touched; arm_set goes on to its target (here a stall) on the same readings.
TEST_F(robot_test, AGuardedMoveHoldsTheJointsWhereTheSkinFirstTouches) {
  for (const bool guarded : {true, false}) {
    arm().moves.clear();
    arm().checks_until_done = -1;  // the target itself is never reached
    // Read in pairs, the joint goes 0 to 1, 1 to 2, 2 to 3, and then stays at 3, which is the
    // stall that ends the unguarded move.
    arm().encoder_readings = {{0.0}, {1.0}, {1.0}, {2.0}, {2.0}, {3.0}, {3.0}, {3.0}};
    // The first message carries no touch and the second one does, so the guarded move passes the
    // first pair and stops at 2.0. Holding is itself a command, hence two moves: the target of 90,
    // then the reading.
    world.skin_messages = {bottle().add_int(0), bottle().add_int(1)};
    vector_owner target = vector_of({90});
    if (guarded) robot->body().arm_set_until_touch(target.get(), 3);
    else robot->body().arm_set(target.get(), 3);
    ASSERT_EQ(arm().moves.size(), guarded ? 2u : 1u) << guarded;
    EXPECT_EQ(arm().moves.back()[0], guarded ? 2.0 : 90.0);
    EXPECT_FALSE(robot->link_lost());
  }
}

TEST_F(robot_test, ArmGetGivesTheFirstJoints) {
  arm().encoder_readings = {{1.5, -2, 3, 4, 5, 6}};
  // Only the first four of the six scripted values come back; the caller owns the returned vector.
  vector_owner joints = robot->body().arm_get(3, 4);
  ASSERT_NE(joints, nullptr);
  EXPECT_EQ(values_of(joints.get()), (std::vector<double>{1.5, -2, 3, 4}));
}

TEST_F(robot_test, EmptyTargetsAndNonPositiveCountsPrintTheirMessages) {
  // Connecting has already made calls on the arm, so the count is taken here. Finding it unchanged
  // at the end shows that the arm's refusals come before any call to its board.
  const std::size_t calls = arm().calls.size();
  vector_owner empty(gsl_vector_alloc(0));  // GSL allows a zero-length vector
  ASSERT_NE(empty, nullptr);
  struct {
    std::function<void()> call;
    std::string message;
  } cases[] = {
      {[&] { robot->body().part_set(empty.get(), 0); }, "ERROR: EMPTY VECTOR(part_set)"},
      {[&] { robot->body().part_set(nullptr, 0); }, "ERROR: EMPTY VECTOR(part_set)"},
      {[&] { robot->body().arm_set(empty.get(), 3); }, "ERROR: EMPTY VECTOR(arm_set)"},
      {[&] { EXPECT_EQ(robot->body().arm_get(3, 0), nullptr); }, "ERROR: nJoints <= VECTOR(arm_get)"},
      {[&] { EXPECT_EQ(robot->body().arm_get(3, -2), nullptr); }, "ERROR: nJoints <= VECTOR(arm_get)"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    c.call();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
  }
  EXPECT_EQ(moves_in_all(), 0u);
  EXPECT_EQ(arm().calls.size(), calls);
  EXPECT_TRUE(world.clock_.delays.empty());
}

TEST_F(robot_test, AbsentBoardsAndOversizedRequestsAreRefusedWithOneLine) {
  // Each oversized vector is one joint too long: 7 for the head's 6, and 17 for the arm's 16. Such
  // a target is refused as a whole, not cut to fit.
  vector_owner seven = vector_of({1, 2, 3, 4, 5, 6, 7});
  vector_owner seventeen = make_vector(17);
  vector_owner three = vector_of({1, 2, 3});
  // The bad values sit at index 1 here and index 3 below; the messages count joints from zero.
  vector_owner not_finite = vector_of({1, std::nan(""), 3});
  vector_owner infinite = vector_of({1, 2, 3, -HUGE_VAL});
  struct {
    std::function<void()> call;
    std::string message;
  } cases[] = {
      {[&] { robot->body().part_set(three.get(), 2); }, "ERROR: no control board for part 2 (part_set)\n"},
      {[&] { robot->body().part_set(three.get(), -1); }, "ERROR: no control board for part -1 (part_set)\n"},
      {[&] { robot->body().arm_set(three.get(), 4); }, "ERROR: no control board for part 4 (arm_set)\n"},
      {[&] { EXPECT_EQ(robot->body().arm_get(2, 4), nullptr); }, "ERROR: no control board for part 2 (arm_get)\n"},
      {[&] { robot->body().part_set(seven.get(), 0); }, "ERROR: target of 7 joints for part 0 of 6 joints (part_set)\n"},
      {[&] { robot->body().arm_set(seventeen.get(), 3); },
       "ERROR: target of 17 joints for part 3 of 16 joints (arm_set)\n"},
      {[&] { EXPECT_EQ(robot->body().arm_get(1, 4), nullptr); }, "ERROR: 4 joints asked of part 1 of 3 joints (arm_get)\n"},
      {[&] { robot->body().part_set(not_finite.get(), 1); },
       "ERROR: joint target 1 for part 1 is nan, not a finite number (part_set)\n"},
      {[&] { robot->body().arm_set(infinite.get(), 3); },
       "ERROR: joint target 3 for part 3 is -inf, not a finite number (arm_set)\n"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    c.call();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
  }
  EXPECT_EQ(moves_in_all(), 0u);
  // Asking 4 joints of the 3-joint torso is refused before its encoders are read.
  EXPECT_EQ(torso().encoder_reads, 0);
  EXPECT_TRUE(world.clock_.delays.empty());
  // A refused request says nothing about the connection, so later motions must still be able to
  // wait.
  EXPECT_FALSE(robot->link_lost());
}

TEST_F(robot_test, ABoardThatStopsAnsweringEndsTheMotionWaits) {
  // Neither motion ever reports done; the board falls silent after a few calls.
  head().checks_until_done = -1;
  // Five answers cover getAxes, positionMove and three checks. The fourth check gets no answer and
  // ends the wait, so check_calls counts it too.
  head().answers_left = 5;
  vector_owner target = vector_of({1, 2});
  testing::internal::CaptureStdout();
  robot->body().part_set(target.get(), 0);
  EXPECT_EQ(head().check_calls, 4);  // getAxes and positionMove took two answers

  arm().checks_until_done = -1;
  arm().answers_left = 8;
  std::deque<std::vector<double>> moving;
  // Each reading differs from the one before by 1 on one joint, a mean of 1 / 16 = 0.0625, so the
  // stall test cannot be what ends this motion.
  for (int i = 0; i < 20; ++i) moving.push_back({double(i)});
  arm().encoder_readings = moving;
  robot->body().arm_set(target.get(), 3);
  // Two motions run into the lost link, but the error is printed once for the robot.
  EXPECT_EQ(count_of(testing::internal::GetCapturedStdout(), "ERROR: no reply from the simulator"), 1);
  EXPECT_TRUE(robot->link_lost());
  EXPECT_LE(arm().encoder_reads, 8);
}

TEST_F(robot_test, ALostLinkEndsAMotionThatNeverFinishes) {
  // The flag is set by hand while the boards still answer, so the flag alone has to end each wait,
  // after a single check.
  robot->body().mark_link_lost();
  head().checks_until_done = -1;
  vector_owner target = vector_of({1, 2});
  robot->body().part_set(target.get(), 0);
  EXPECT_EQ(head().check_calls, 1);

  arm().checks_until_done = -1;
  std::deque<std::vector<double>> moving;
  for (int i = 0; i < 20; ++i) moving.push_back({double(i)});
  arm().encoder_readings = moving;
  robot->body().arm_set(target.get(), 3);
  EXPECT_EQ(arm().check_calls, 1);
}

}  // namespace
