// The experiments over YARP, as a user runs them: groundlab --world yarp in a
// workspace, against groundlab-world behind a private name server, and
// against a name server with no simulator at all.
#ifndef GROUNDLAB_HAVE_YARP

#include <gtest/gtest.h>

TEST(YarpExperiments, NeedsYarp) { GTEST_SKIP() << "YARP not found in this build: the YARP experiment tests are skipped"; }

#else

#include "numerics/matrix_file.h"
#include "tests/test_support.h"
#include "tests/yarp_network.h"
#include "tests/support/count_of.h"
#include "tests/support/seconds_since.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <thread>

#include <yarp/os/Contact.h>
#include <yarp/os/Network.h>

namespace {

// A workspace with the data directories and the table picture of
// groundlab-snapshot; the CACLA keys start from fresh weights when the
// workspace holds none.
void workspace_fill(const scratch_dir& work) {
  for (const char* d : {"lang", "esn", "esn_lingv", "experimental", "critic", "cacla", "m1", "m2", "save"})
    std::filesystem::create_directories(work.path() / d);
  const std::string snapshot = std::string("cd '") + work.path().string() + "' && '" + GROUNDLAB_SNAPSHOT_BINARY +
                               "' snapshot.png --table table.png > snapshot.log 2>&1";
  ASSERT_EQ(std::system(snapshot.c_str()), 0) << read_text(work.file("snapshot.log"));
}

// groundlab --world yarp in the workspace, bounded in time.
// `environment` is put before the command ("NAME=value ").
run_result run_over_yarp(const scratch_dir& work, const std::string& keys, int seconds,
                         const std::string& environment = "", const std::string& out = "out.txt") {
  write_text(work.file("keys.txt"), keys);
  const std::string command = environment + "timeout -k 10 " + std::to_string(seconds) + " '" + GROUNDLAB_BINARY +
                              "' --world yarp --no-windows --seed 1 --workdir '" + work.path().string() + "' < '" +
                              work.file("keys.txt") + "' > '" + work.file(out) + "' 2>&1";
  run_result r;
  const int raw = std::system(command.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.output = read_text(work.file(out));
  return r;
}


TEST(YarpExperiments, KeyMReplaysTheNineEpisodesOnGroundlabWorld) {
  yarp_test_network net;
  ASSERT_TRUE(net.ready()) << net.problem();
  ASSERT_TRUE(net.start_world()) << net.problem();
  scratch_dir work;
  workspace_fill(work);
  const run_result r = run_over_yarp(work, "m\nq\n", 1500);
  EXPECT_EQ(r.status, 0) << r.output;
  // Counters 9 down to 1, over the nine action and location pairs in order.
  std::size_t at = 0;
  const char* pairs[9] = {"point left", "point middle", "point right", "touch left", "touch middle",
                          "touch right", "push left",  "push middle",  "push right"};
  for (int n = 9; n >= 1; --n) {
    const std::string line = std::to_string(n) + " COMMAND: " + pairs[9 - n] + " \n";
    at = r.output.find(line, at);
    ASSERT_NE(at, std::string::npos) << "episode line \"" << line << "\" in:\n" << r.output.substr(0, 4000);
  }
  EXPECT_EQ(r.output.find("ERROR: no reply"), std::string::npos) << r.output.substr(0, 4000);
  std::size_t rewards = 0;
  for (char ch : read_text(work.file("m2/reward.txt"))) rewards += ch == '\n';
  EXPECT_EQ(rewards, 9u) << "one reward line per episode";
}

TEST(YarpExperiments, KeyGCollectsTheSceneDataSetOnGroundlabWorld) {
  yarp_test_network net;
  ASSERT_TRUE(net.ready()) << net.problem();
  ASSERT_TRUE(net.start_world()) << net.problem();
  scratch_dir work;
  workspace_fill(work);
  const run_result r = run_over_yarp(work, "g\nq\n", 1500);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("ERROR: no reply"), std::string::npos) << r.output.substr(0, 4000);

  const matrix_owner input = read_matrix(work.file("input.txt"), 1501, 216);
  const matrix_owner desired = read_matrix(work.file("desired.txt"), 3, 216);
  ASSERT_NE(input, nullptr);
  ASSERT_NE(desired, nullptr);
  // Each layout's six samples (one per query word) share one picture, and
  // the pictures fall into six groups, one per order of the shapes: the
  // colours do not change the objects' outlines.
  auto difference = [&](std::size_t a, std::size_t b) {
    int n = 0;
    for (std::size_t r = 0; r < 1200; ++r) n += gsl_matrix_get(input.get(), r, a) != gsl_matrix_get(input.get(), r, b);
    return n;
  };
  int within = 0, between = 1200;
  for (std::size_t a = 0; a < 36; ++a) {
    for (std::size_t k = 1; k < 6; ++k) EXPECT_EQ(difference(6 * a, 6 * a + k), 0) << "layout " << a;
    int on = 0;
    for (std::size_t r = 0; r < 1200; ++r) on += gsl_matrix_get(input.get(), r, 6 * a) == 1.0;
    EXPECT_GT(on, 60) << "layout " << a << " shows too few edges";
    for (std::size_t b = a + 1; b < 36; ++b) {
      const int d = difference(6 * a, 6 * b);
      if (a / 6 == b / 6) within = std::max(within, d);
      else between = std::min(between, d);
    }
  }
  EXPECT_LE(within, 40);
  EXPECT_GE(between, 50);
  // Every answer names exactly one table location.
  for (std::size_t c = 0; c < 216; ++c) {
    double sum = 0;
    for (std::size_t m = 0; m < 3; ++m) sum += gsl_matrix_get(desired.get(), m, c);
    EXPECT_EQ(sum, 1.0) << "sample " << c;
  }
  std::size_t lines = 0;
  for (char ch : read_text(work.file("command_desc.txt"))) lines += ch == '\n';
  EXPECT_GE(lines, 216u);
}

TEST(YarpExperiments, WithoutSimulatorAnExperimentEndsEarlyWithOneLine) {
  yarp_test_network net;
  ASSERT_TRUE(net.ready()) << net.problem();
  scratch_dir work;
  workspace_fill(work);
  write_text(work.file("input.txt"), "kept\n");
  const auto start = std::chrono::steady_clock::now();
  const run_result r = run_over_yarp(work, "g\nq\n", 300);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 120.0);
  std::size_t count = 0;
  for (std::size_t at = r.output.find("ERROR: no reply"); at != std::string::npos;
       at = r.output.find("ERROR: no reply", at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << r.output;
  EXPECT_EQ(read_text(work.file("input.txt")), "kept\n") << "nothing already saved is lost";
}

// While one groundlab runs "m": a second on the same name server refuses
// before opening anything and leaves the first alone; then the world server
// freezes (SIGSTOP) mid-run and the first ends within the time limit, with
// one line, instead of waiting for ever inside a control-board call.
TEST(YarpExperiments, ASecondProgramRefusesAndAFrozenWorldEndsTheRunningOne) {
  yarp_test_network net;
  ASSERT_TRUE(net.ready()) << net.problem();
  ASSERT_TRUE(net.start_world()) << net.problem();
  scratch_dir work, other;
  workspace_fill(work);
  workspace_fill(other);
  run_result first;
  std::thread running([&] { first = run_over_yarp(work, "m\nq\n", 240, "", "first.txt"); });
  // The first has opened everything once its last control board is registered.
  {
    yarp::os::Network network;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!yarp::os::Network::queryName("/sim/right_arm/stateExt:i").isValid() &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const run_result second = run_over_yarp(other, "m\nq\n", 60);
  EXPECT_EQ(second.status, 1) << second.output;
  EXPECT_EQ(second.output, "groundlab: the port name \"/sim/world\" is already registered with the name server "
                           "(another groundlab on this network?); not starting\n");
  EXPECT_FALSE(std::filesystem::exists(other.file("m2/output.txt")));

  std::this_thread::sleep_for(std::chrono::seconds(3));
  net.freeze_world(true);
  const auto frozen = std::chrono::steady_clock::now();
  running.join();
  const double ended_after = seconds_since(frozen);
  net.freeze_world(false);
  EXPECT_EQ(first.status, 0) << first.output.substr(0, 4000);
  EXPECT_LT(ended_after, 60.0);
  EXPECT_EQ(count_of(first.output, "ERROR: no reply from the simulator ("), 1) << first.output.substr(0, 4000);
  EXPECT_EQ(count_of(first.output, "conflict"), 0) << first.output.substr(0, 4000);
  EXPECT_FALSE(std::filesystem::exists(work.file("m2/reward.txt"))) << "a run cut short writes no reward file";
}

// YARP_DATA_DIRS without YARP's share/yarp: one line says what is missing
// instead of an empty device list per control board.
TEST(YarpExperiments, MissingDevicePluginsAreSaidOnce) {
  yarp_test_network net;
  ASSERT_TRUE(net.ready()) << net.problem();
  scratch_dir work;
  workspace_fill(work);
  const run_result r = run_over_yarp(work, "m\nq\n", 120, "YARP_DATA_DIRS='" + work.file("nowhere") + "' ");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(count_of(r.output, "ERROR: YARP finds no device plugins, so no control board can open: YARP_DATA_DIRS (\"" +
                                   work.file("nowhere") + "\") does not include YARP's share/yarp"),
            1)
      << r.output;
  EXPECT_EQ(count_of(r.output, "Device not available"), 0) << r.output;
}

}  // namespace

#endif
