// A private YARP network for one test: a name server on loopback with its own
// configuration directory and, on request, groundlab-world or the real
// simulator on a virtual display. Everything started is stopped when the
// object goes. Only in builds with YARP.
#pragma once

#include "tests/test_support.h"

#include <string>
#include <sys/types.h>
#include <vector>

// The program's path when a directory of PATH holds it, else "".
std::string program_on_path(const std::string& name);

class yarp_test_network {
 public:
  // Sets this process's YARP environment (inherited by every program the
  // test starts) and starts the name server; check ready().
  yarp_test_network();
  ~yarp_test_network();
  yarp_test_network(const yarp_test_network&) = delete;
  yarp_test_network& operator=(const yarp_test_network&) = delete;

  bool ready() const { return problem_.empty(); }
  const std::string& problem() const { return problem_; }
  int port() const { return port_; }

  // Starts groundlab-world and waits until it serves its ports; false (and
  // problem() says why) when it did not come up.
  bool start_world();
  // Stops (SIGSTOP) or resumes (SIGCONT) groundlab-world: a simulator that
  // keeps its ports open but never answers.
  void freeze_world(bool frozen);
  // What the world server printed so far.
  std::string world_log() const;

  // Starts Xvfb on a free display and the simulator `binary` (iCub_SIM) on
  // it, its data found beside it (PREFIX/bin/iCub_SIM, PREFIX/share/iCub),
  // and waits until its world, skin and arm ports are registered and its
  // world answers; false (and problem() says why) when it did not come up.
  bool start_real_simulator(const std::string& binary);
  std::string simulator_log() const;
  // A fresh start of the simulator and its display (it fails now and then
  // on its own, past its start).
  bool restart_real_simulator(const std::string& binary);

 private:
  pid_t spawn(const std::vector<std::string>& argv, const std::string& log);
  void stop(pid_t& pid);

  scratch_dir dir_;
  int port_ = 0;
  pid_t name_server_ = -1;
  pid_t world_ = -1;
  pid_t display_ = -1;
  pid_t simulator_ = -1;
  std::string problem_;
};
