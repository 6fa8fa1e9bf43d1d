// groundlab-world: the built-in world served on the robot simulator's YARP
// ports, so that groundlab --world yarp can run against it as a separate
// process. Needs a running YARP name server.
//
//   groundlab-world [--stop-after SECONDS]
//
// Runs until interrupted (Ctrl-C, SIGTERM) or, with --stop-after, for at
// most that many seconds.
#include "driver/main_guard.h"
#include "numerics/command_line.h"
#include "yarp/yarp_backend.h"
#include "yarp/yarp_world_server.h"

#include <CLI/CLI.hpp>
#include <yarp/os/Network.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::atomic<bool> stop_requested{false};

void on_signal(int) { stop_requested.store(true); }

}  // namespace

namespace {
const char* const usage =
    "usage: groundlab-world [--stop-after SECONDS]\n"
    "  --stop-after SECONDS  stop after at most that many seconds (default: when\n"
    "                        interrupted)\n";

// The seconds of --stop-after, 0 for none; -1 after --help. Throws a
// usage_error (numerics/command_line.h) for a command line that cannot be
// run.
double command_line_read(int argc, char** argv) {
  bool help = false;
  std::string seconds;
  CLI::App app;
  app.set_help_flag();
  app.add_flag("-h,--help", help);
  app.add_option("--stop-after", seconds)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.allow_extras();
  command_line_parse(app, {argv + 1, argv + argc});
  if (help) return -1;
  if (!app.count("--stop-after")) return 0;
  char* end = nullptr;
  const double stop_after = std::strtod(seconds.c_str(), &end);
  if (*end != '\0' || !(stop_after > 0))
    throw usage_error("--stop-after takes a positive number of seconds, not " + quote(seconds));
  return stop_after;
}

int program_main(int argc, char** argv) {
  const double stop_after = command_line_read(argc, argv);
  if (stop_after < 0) {
    std::fputs(usage, stdout);
    return 0;
  }
  yarp_messages_to_stderr();
#ifdef GROUNDLAB_YARP_DATA_DIR
  setenv("YARP_DATA_DIRS", GROUNDLAB_YARP_DATA_DIR, 0);
#endif
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);

  yarp::os::Network network;
  if (!yarp::os::Network::checkNetwork(5.0)) {
    std::printf("groundlab-world: no YARP name server answers; start one with yarpserver\n");
    return 1;
  }
  sim_world world;
  yarp_world_server server(world);
  if (!server.open()) return 1;
  std::printf("groundlab-world: ready: /icubSim/world, /icubSim/skin/right_hand{,_comp}, /icubSim/cam/right, "
              "/icubSim/{head,torso,left_arm,right_arm}\n");
  std::fflush(stdout);
  server.run(stop_requested, stop_after);
  server.close();
  std::printf("groundlab-world: stopped\n");
  return 0;
}
}  // namespace

int main(int argc, char** argv) { return guarded_main("groundlab-world", argc, argv, program_main); }
