// groundlab-world: the built-in world served on the robot simulator's YARP
// ports, so that groundlab --world yarp can run against it as a separate
// process. Needs a running YARP name server.
//
//   groundlab-world [--stop-after SECONDS]
//
// Runs until interrupted (Ctrl-C, SIGTERM) or, with --stop-after, for at
// most that many seconds.
#include "driver/main_guard.h"
#include "yarp/yarp_backend.h"
#include "yarp/yarp_world_server.h"

#include <yarp/os/Network.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<bool> stop_requested{false};

void on_signal(int) { stop_requested.store(true); }

}  // namespace

namespace {
int program_main(int argc, char** argv) {
  double stop_after = 0.0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--stop-after") == 0 && i + 1 < argc) {
      char* end = nullptr;
      stop_after = std::strtod(argv[++i], &end);
      if (end == argv[i] || *end != '\0' || !(stop_after > 0)) {
        std::fprintf(stderr, "groundlab-world: --stop-after takes a positive number of seconds, not \"%s\"\n",
                     argv[i]);
        return 2;
      }
    } else {
      std::fprintf(stderr, "usage: groundlab-world [--stop-after SECONDS]\n");
      return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
    }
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
