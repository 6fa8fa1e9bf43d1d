// The keys on the real simulator (iCub_SIM), headless: each test starts its
// own name server, Xvfb and simulator on loopback and stops them at its end.
// The simulator is taken from -DGROUNDLAB_REAL_SIMULATOR=PATH or PATH; the
// tests are skipped, saying why, where there is none (scripts/real-simulator
// builds one).
#ifndef GROUNDLAB_HAVE_YARP

#include <gtest/gtest.h>

TEST(RealSimulator, NeedsYarp) { GTEST_SKIP() << "YARP not found in this build: the real-simulator tests are skipped"; }

#else

#include "robot/hand_table.h"
#include "robot/skin_table.h"
#include "tests/robot_fixture.h"
#include "tests/test_support.h"
#include "tests/yarp_network.h"
#include "world/arm_kinematics.h"
#include "yarp/yarp_backend.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <functional>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace {

std::string real_simulator() {
  const std::string configured = GROUNDLAB_REAL_SIMULATOR;
  return configured.empty() ? program_on_path("iCub_SIM") : configured;
}

#define REAL_SIMULATOR_OR_SKIP(net)                                                                         \
  const std::string simulator = real_simulator();                                                          \
  if (simulator.empty())                                                                                   \
    GTEST_SKIP() << "iCub_SIM is not on PATH and GROUNDLAB_REAL_SIMULATOR is not set: the real-simulator " \
                    "tests are skipped (scripts/real-simulator builds it)";                                \
  if (program_on_path("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not on PATH: the real-simulator tests are skipped"; \
  yarp_test_network net;                                                                                   \
  ASSERT_TRUE(net.ready()) << net.problem();                                                               \
  ASSERT_TRUE(net.start_real_simulator(simulator)) << net.problem()

void workspace_prepare(const scratch_dir& work) {
  const run_result r = run_program(GROUNDLAB_PREPARE_BINARY, "workspace '" + work.path().string() + "'", "");
  ASSERT_EQ(r.status, 0) << r.output;
}

run_result run_key(const scratch_dir& work, const std::string& world, const std::string& key, int seconds) {
  write_text(work.file("keys.txt"), key + "\nq\n");
  const std::string command = "timeout -k 10 " + std::to_string(seconds) + " '" + GROUNDLAB_BINARY + "' --world " +
                              world + " --no-windows --seed 1 --workdir '" + work.path().string() + "' < '" +
                              work.file("keys.txt") + "' > '" + work.file("out.txt") + "' 2>&1";
  run_result r;
  const int raw = std::system(command.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.output = read_text(work.file("out.txt"));
  return r;
}

// Lines that start with "ERROR" (the program's own failure lines).
std::string error_lines(const std::string& output) {
  std::istringstream in(output);
  std::string line, errors;
  while (std::getline(in, line))
    if (line.rfind("ERROR", 0) == 0) errors += line + "\n";
  return errors;
}

// The third column of m2/reward.txt: one reward sum per episode.
std::vector<double> episode_rewards(const scratch_dir& work) {
  std::ifstream in(work.file("m2/reward.txt"));
  std::vector<double> rewards;
  double action = 0, location = 0, reward = 0;
  while (in >> action >> location >> reward) rewards.push_back(reward);
  return rewards;
}

// The last key "m" record's light touches (left, middle, right touch).
nlohmann::json light_touches(const scratch_dir& work) {
  std::ifstream in(work.file("results.jsonl"));
  nlohmann::json found;
  for (std::string line; std::getline(in, line);) {
    const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
    if (record.is_object() && record.contains("key") && record["key"] == "m" && record.contains("figures"))
      found = record["figures"].value("light_touches", nlohmann::json());
  }
  return found;
}

// A key in fresh workspaces, on the real simulator (which must end well,
// with no ERROR line) and on the built-in world.
struct key_on_both_worlds {
  scratch_dir real, builtin;
  run_result on_real;
};

void run_on_both_worlds(const std::string& key, key_on_both_worlds& run, yarp_test_network& net,
                        const std::string& simulator) {
  workspace_prepare(run.real);
  workspace_prepare(run.builtin);
  // The simulator itself fails now and then early in a run (ODE's errors in
  // its own threads: "geom must be placeable" and it ends, "LCP internal
  // error" and it stops answering): no finding about groundlab. A run that
  // lost the simulator runs again, with its log shown, on a fresh simulator
  // in a fresh workspace, at most twice; anything else fails at once.
  for (int attempt = 1;; ++attempt) {
    run.on_real = run_key(run.real, "yarp", key, 1200);
    const bool lost = run.on_real.output.find("ERROR: no reply from the simulator") != std::string::npos ||
                      run.on_real.output.find("ERROR: no control board") != std::string::npos;
    if (!lost || attempt == 3) break;
    const std::string log = net.simulator_log();
    std::printf("attempt %d lost the simulator; its log ends:\n%s\nstarting it again\n", attempt,
                log.substr(log.size() > 2000 ? log.size() - 2000 : 0).c_str());
    ASSERT_TRUE(net.restart_real_simulator(simulator)) << net.problem();
    for (const auto& entry : std::filesystem::directory_iterator(run.real.path())) std::filesystem::remove_all(entry);
    workspace_prepare(run.real);
  }
  const std::string log = net.simulator_log();
  const std::string log_end = log.size() > 3000 ? log.substr(log.size() - 3000) : log;
  EXPECT_EQ(run.on_real.status, 0) << run.on_real.output.substr(0, 4000) << "\nthe simulator's log ends:\n" << log_end;
  EXPECT_EQ(error_lines(run.on_real.output), "") << "the simulator's log ends:\n" << log_end;
  ASSERT_EQ(run_key(run.builtin, "builtin", key, 600).status, 0);
}

TEST(RealSimulator, KeyGCollectsWhatTheBuiltInWorldCollects) {
  REAL_SIMULATOR_OR_SKIP(net);
  key_on_both_worlds run;
  ASSERT_NO_FATAL_FAILURE(run_on_both_worlds("g", run, net, simulator));
  const scratch_dir &real = run.real, &builtin = run.builtin;
  for (const char* file : {"command_desc.txt", "desired.txt"})
    EXPECT_EQ(read_text(real.file(file)), read_text(builtin.file(file))) << file;
}

TEST(RealSimulator, KeyMRunsItsNineEpisodesWithTheBuiltInWorldsRewards) {
  REAL_SIMULATOR_OR_SKIP(net);
  key_on_both_worlds run;
  ASSERT_NO_FATAL_FAILURE(run_on_both_worlds("m", run, net, simulator));
  const run_result& r = run.on_real;
  // The simulator has only the newer skin name, and no reference
  // accelerations: each said once.
  EXPECT_EQ(count_of(r.output, "skin: reading /icubSim/skin/right_hand_comp (the name server has no "
                               "/icubSim/skin/right_hand)\n"),
            1)
      << r.output.substr(0, 4000);
  EXPECT_EQ(count_of(r.output, "does not take reference accelerations"), 1) << r.output.substr(0, 4000);
  const std::vector<double> on_real = episode_rewards(run.real), on_builtin = episode_rewards(run.builtin);
  ASSERT_EQ(on_real.size(), 9u);
  ASSERT_EQ(on_builtin.size(), 9u);
  for (std::size_t e = 0; e < 9; ++e) {
    std::printf("episode %zu: real %.3f built-in %.3f\n", e, on_real[e], on_builtin[e]);
    EXPECT_LE(std::fabs(on_real[e] - on_builtin[e]), 0.10 * std::fabs(on_builtin[e])) << "episode " << e;
  }
  // The index fingertip met the unmoved target in the same touch episodes.
  EXPECT_EQ(light_touches(run.real).size(), 3u);
  EXPECT_EQ(light_touches(run.real), light_touches(run.builtin));
}

// A table measured live with the robot's own code. As with a key's run, a
// measurement that lost the simulator (which, rendering in software on a
// loaded machine, now and then misses the program's deadlines or fails in
// its own threads) runs again on a fresh simulator, its log shown, at most
// twice.
template <typename Reading>
std::vector<Reading> measured_live(yarp_test_network& net, const std::string& simulator,
                                   const std::function<std::vector<Reading>(sim_robot&)>& measure) {
  for (int attempt = 1;; ++attempt) {
    std::vector<Reading> live;
    bool lost = false;
    {
      yarp_backend backend;
      sim_robot robot(backend);
      live = measure(robot);
      lost = robot.link_lost();
    }
    if (!lost || attempt == 3) return live;
    const std::string log = net.simulator_log();
    std::printf("attempt %d lost the simulator; its log ends:\n%s\nstarting it again\n", attempt,
                log.substr(log.size() > 2000 ? log.size() - 2000 : 0).c_str());
    if (!net.restart_real_simulator(simulator)) {
      ADD_FAILURE() << net.problem();
      return live;
    }
  }
}

// The hand table, measured live: the built-in world's hand point at the
// simulator's encoder readings within 5 mm of what the simulator reports,
// and the simulator still where the kept table says it was.
TEST(RealSimulator, TheHandIsWhereTheBuiltInWorldPutsIt) {
  REAL_SIMULATOR_OR_SKIP(net);
  std::vector<hand_reading> kept;
  std::string error;
  ASSERT_TRUE(hand_table_read(std::string(GROUNDLAB_SOURCE_DIR) + "/tests/data/real_hand_table.txt", kept, error))
      << error;
  const std::vector<hand_reading> live = measured_live<hand_reading>(
      net, simulator, [](sim_robot& robot) { return hand_table_measure(robot, hand_postures()); });
  ASSERT_EQ(live.size(), hand_postures().size());
  ASSERT_EQ(kept.size(), live.size());
  for (std::size_t i = 0; i < live.size(); ++i) {
    const hand_reading& r = live[i];
    const vec3 model = right_hand_point(r.torso, r.arm);
    const double apart = distance(r.hand, {model.x, model.y, model.z});
    std::printf("%-14s real %+.4f %+.4f %+.4f built-in %+.4f %+.4f %+.4f apart %.1f mm\n", r.name.c_str(), r.hand.x,
                r.hand.y, r.hand.z, model.x, model.y, model.z, 1000 * apart);
    EXPECT_LE(apart, 0.005) << r.name;
    EXPECT_LE(distance(r.hand, kept[i].hand), 0.005) << r.name << ": the simulator's hand is not where the kept table has it";
  }
}

// The skin table, measured live: the simulator's skin still sends what the
// kept table (which the built-in world is held to) says.
TEST(RealSimulator, TheSkinFeelsWhatTheKeptTableSays) {
  REAL_SIMULATOR_OR_SKIP(net);
  std::vector<skin_reading> kept;
  std::string error;
  ASSERT_TRUE(skin_table_read(std::string(GROUNDLAB_SOURCE_DIR) + "/tests/data/real_skin_table.txt", kept, error))
      << error;
  const std::vector<skin_reading> live = measured_live<skin_reading>(
      net, simulator, [](sim_robot& robot) { return skin_table_measure(robot, skin_touches()); });
  ASSERT_EQ(live.size(), kept.size());
  for (std::size_t i = 0; i < live.size(); ++i) {
    EXPECT_EQ(live[i].first, kept[i].first) << kept[i].name;
    for (int k = 0; k < skin_blocks; ++k) EXPECT_EQ(live[i].blocks[k], kept[i].blocks[k]) << kept[i].name << " block " << k;
  }
}

}  // namespace

#endif
