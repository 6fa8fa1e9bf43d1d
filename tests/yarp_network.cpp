/*
 * Starts and stops the real processes that the YARP tests talk to: a private name server,
 * groundlab-world, or a real simulator on a virtual X display. The constructor picks a port, sets
 * the environment that later children inherit, writes the YARP configuration and waits for the
 * server, so it must succeed before anything else is started. Start functions poll until the child
 * proves ready, its exit is noticed or a deadline passes, and leave the reason for a failure in
 * problem_. Each child's output goes to a log in the scratch directory, from which those messages
 * quote. The destructor stops the children, with the name server last.
 */
#include "tests/yarp_network.h"

#include <yarp/os/Bottle.h>
#include <yarp/os/Network.h>
#include <yarp/os/RpcClient.h>

#include <algorithm>
#include <arpa/inet.h>
#include <climits>
#include <filesystem>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Handed to posix_spawn, so that values set with setenv in this process reach the children.
extern char** environ;

namespace {

using namespace std::chrono_literals;

// Binds (or connects) a TCP socket to the loopback port: true when that works.
bool loopback_port_takes(int port, bool connect_to_it) {
  // Only the outcome of the one call matters: a successful bind means nobody holds the port, a
  // successful connect means somebody listens on it. The socket is closed before returning, which
  // leaves the port for the server to bind.
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const sockaddr* address = reinterpret_cast<sockaddr*>(&a);
  const bool ok = (connect_to_it ? connect(s, address, sizeof a) : bind(s, address, sizeof a)) == 0;
  close(s);
  return ok;
}

bool port_free(int port) { return loopback_port_takes(port, false); }
bool port_listening(int port) { return loopback_port_takes(port, true); }

// The name server hands out port numbers upward from its own, so tests that
// run side by side get name servers a thousand ports apart.
int pick_port() {
  const int slots = 40;
  for (int i = 0; i < slots; ++i) {
    // The process id chooses the first slot and later tries move on by one, wrapping at 40: pid
    // 12345 gives slot 25, port 45000, then 46000. Ports stay within 20000 to 59000, and 0 is
    // returned when no slot is free.
    const int port = 20000 + 1000 * static_cast<int>((getpid() + i) % slots);
    if (port_free(port) && port_free(port + 2)) return port;
  }
  return 0;
}

// The simulator's ports that the tests use; all registered means started.
const char* const simulator_ports[] = {"/icubSim/world",        "/icubSim/skin/right_hand_comp",
                                       "/icubSim/right_arm/rpc:i", "/icubSim/torso/rpc:i",
                                       "/icubSim/head/rpc:i",   "/icubSim/cam/right"};

// Polls every 20 ms and reaps the child on success. A waitpid error also counts as exited, since
// there is then no such child left to wait for. The loop tests at its end, so even a zero limit
// gets one look.
bool exited(pid_t pid, std::chrono::milliseconds within) {
  const auto end = std::chrono::steady_clock::now() + within;
  do {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || r < 0) return true;
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

}  // namespace

// Returns the child's pid, or -1 when it could not be started. argv[0] must be a path, because
// posix_spawn does not search PATH.
pid_t yarp_test_network::spawn(const std::vector<std::string>& argv, const std::string& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // The file actions run in the order added: stderr can copy descriptor 1 only after the log is
  // open there, and the change of directory comes last, so a relative log path would be resolved
  // against the parent's directory.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, dir_.path().c_str());
  std::vector<char*> args;
  // The pointers borrow the strings in argv, which outlive the spawn call; the list must end with
  // a null pointer.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void yarp_test_network::stop(pid_t& pid) {
  // This guard matters: kill with pid -1 would signal every process the user may signal, and 0 the
  // whole process group. Setting the caller's pid to -1 at the end makes a second stop do nothing.
  if (pid <= 0) return;
  kill(pid, SIGCONT);  // a frozen world must be able to end
  kill(pid, SIGTERM);
  if (!exited(pid, 5000ms)) {
    kill(pid, SIGKILL);
    // The second wait reaps the killed child, so that no zombie is left.
    exited(pid, 5000ms);
  }
  pid = -1;
}

yarp_test_network::yarp_test_network() {
  port_ = pick_port();
  if (port_ == 0) {
    problem_ = "no free loopback port for a name server";
    return;
  }
  // Loopback only, and a configuration of our own.
  setenv("YARP_IP", "127.0.0.1", 1);
  // These settings apply to this process as well as its children, and they must be in place before
  // the first spawn.
  setenv("YARP_CONFIG_HOME", dir_.file("config").c_str(), 1);
  setenv("YARP_DATA_HOME", dir_.file("data").c_str(), 1);
  setenv("YARP_DATA_DIRS", GROUNDLAB_YARP_DATA_DIR, 1);
  const std::string bin = GROUNDLAB_YARP_BIN_DIR;
  const pid_t conf = spawn({bin + "/yarp", "conf", "127.0.0.1", std::to_string(port_)}, dir_.file("conf.log"));
  int status = -1;
  // Waits for the command to finish, because the server started next depends on the configuration
  // it writes.
  if (conf <= 0 || waitpid(conf, &status, 0) != conf || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    problem_ = "yarp conf failed: " + read_text(dir_.file("conf.log"));
    return;
  }
  // --socket repeats the configured port: without it the server proposes
  // its default one and refuses to start.
  name_server_ = spawn({bin + "/yarpserver", "--read", "--socket", std::to_string(port_)}, dir_.file("yarpserver.log"));
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (name_server_ > 0 && !port_listening(port_)) {
    if (std::chrono::steady_clock::now() > end) break;
    std::this_thread::sleep_for(50ms);
  }
  // Checked once more after the loop, so that a failed spawn and a passed deadline end in the same
  // message.
  if (name_server_ <= 0 || !port_listening(port_))
    problem_ = "the name server did not start: " + read_text(dir_.file("yarpserver.log"));
}

yarp_test_network::~yarp_test_network() {
  // The simulator goes before the display it draws on, and the name server last, so that the
  // others can still reach it while they shut down.
  stop(simulator_);
  stop(display_);
  stop(world_);
  stop(name_server_);
}

bool yarp_test_network::start_world() {
  if (!ready()) return false;
  // A bound on its life in case this test dies before stopping it.
  world_ = spawn({GROUNDLAB_WORLD_BINARY, "--stop-after", "900"}, dir_.file("world.log"));
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (world_ > 0 && world_log().find("groundlab-world: ready") == std::string::npos) {
    int status = 0;
    // A world that dies early ends the wait at once instead of after 60 s. It has been reaped
    // here, so its pid is forgotten: the system may give the number to another process, which
    // stop() must not signal.
    if (waitpid(world_, &status, WNOHANG) == world_) {
      world_ = -1;
      break;
    }
    if (std::chrono::steady_clock::now() > end) break;
    std::this_thread::sleep_for(50ms);
  }
  if (world_log().find("groundlab-world: ready") == std::string::npos) {
    problem_ = "groundlab-world did not come up: " + world_log();
    return false;
  }
  return true;
}

void yarp_test_network::freeze_world(bool frozen) {
  // SIGSTOP cannot be caught and leaves the sockets open, so clients see a connected peer that
  // never answers, not a closed connection.
  if (world_ > 0) kill(world_, frozen ? SIGSTOP : SIGCONT);
}

std::string yarp_test_network::world_log() const { return read_text(dir_.file("world.log")); }

namespace {

// A display number with no X server (no socket) yet.
int free_display() {
  for (int i = 0; i < 100; ++i) {
    // Numbers run from 100 to 199, starting from the process id: pid 12345 tries 145 first. The
    // lock file is checked along with the socket, since either one marks the number as taken.
    const int n = 100 + static_cast<int>((getpid() + i) % 100);
    if (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) != 0 &&
        access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) != 0)
      return n;
  }
  return -1;
}

}  // namespace

std::string program_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (std::size_t start = 0; start <= dirs.size();) {
    // The last entry has no colon after it, so the end is capped at the length. In
    // "/usr/bin::/bin" the empty entry between the colons is skipped, and after "/bin" start
    // becomes 15, past the length of 14, which ends the loop.
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// Brings up the display, then the simulator, then waits in three stages: ports registered, world
// answering, right arm answering. Each stage also watches for the simulator's exit.
bool yarp_test_network::start_real_simulator(const std::string& binary) {
  if (!ready()) return false;
  const std::string xvfb = program_on_path("Xvfb");
  if (xvfb.empty()) {
    problem_ = "Xvfb is not on PATH";
    return false;
  }
  const int display = free_display();
  if (display < 0) {
    problem_ = "no free X display number";
    return false;
  }
  const std::string name = ":" + std::to_string(display);
  display_ = spawn({xvfb, name, "-screen", "0", "1280x1024x24", "+extension", "GLX", "-nolisten", "tcp"},
                   dir_.file("xvfb.log"));
  const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
  auto end = std::chrono::steady_clock::now() + 30s;
  while (display_ > 0 && access(socket.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(50ms);
  if (display_ <= 0 || access(socket.c_str(), F_OK) != 0) {
    problem_ = "Xvfb did not start: " + read_text(dir_.file("xvfb.log"));
    return false;
  }
  // Must be set before the simulator is spawned, which inherits it.
  setenv("DISPLAY", name.c_str(), 1);
  // The simulator's configuration contexts sit in PREFIX/share/iCub.
  char resolved[PATH_MAX];
  // Links are resolved first, so that the prefix comes from where the program really lies:
  // /opt/sim/bin/program gives /opt/sim.
  if (realpath(binary.c_str(), resolved) == nullptr) {
    problem_ = binary + ": not found";
    return false;
  }
  const std::string prefix = std::filesystem::path(resolved).parent_path().parent_path().string();
  setenv("YARP_DATA_DIRS", (std::string(GROUNDLAB_YARP_DATA_DIR) + ":" + prefix + "/share/iCub").c_str(), 1);
  simulator_ = spawn({resolved}, dir_.file("simulator.log"));

  yarp::os::Network network;
  // One deadline of 300 s shared by the three stages below, not 300 s for each.
  end = std::chrono::steady_clock::now() + 300s;
  auto registered = [&] {
    for (const char* p : simulator_ports)
      if (!yarp::os::Network::queryName(p).isValid()) return false;
    return true;
  };
  while (!registered()) {
    int status = 0;
    if (waitpid(simulator_, &status, WNOHANG) == simulator_) {
      simulator_ = -1;
      problem_ = "the simulator ended while starting: " + simulator_log();
      return false;
    }
    if (std::chrono::steady_clock::now() > end) {
      problem_ = "the simulator's ports did not appear within 300 s: " + simulator_log();
      return false;
    }
    std::this_thread::sleep_for(250ms);
  }
  // The world port is registered before the world is built; a query that
  // answers says it is.
  yarp::os::RpcClient rpc;
  rpc.open("/test/worldrpc");
  // Without a limit, a write to a world that accepts the connection but does not answer yet could
  // block, and neither the exit check nor the deadline would be reached.
  rpc.asPort().setTimeout(5.0f);
  yarp::os::Bottle question, reply;
  question.addString("world");
  question.addString("get");
  question.addString("rhand");
  // Connected again on every try: after a restart the name server may still
  // hold the last simulator's address, and a first connection would go
  // nowhere.
  auto answered = [&] {
    if (!yarp::os::Network::isConnected("/test/worldrpc", "/icubSim/world") &&
        !yarp::os::Network::connect("/test/worldrpc", "/icubSim/world"))
      return false;
    // Cleared so that values from an earlier try cannot satisfy the size test; a full answer has
    // three elements.
    reply.clear();
    return rpc.write(question, reply) && reply.size() == 3;
  };
  while (!answered()) {
    int status = 0;
    if (waitpid(simulator_, &status, WNOHANG) == simulator_) {
      simulator_ = -1;
      problem_ = "the simulator ended while starting: " + simulator_log();
      return false;
    }
    if (std::chrono::steady_clock::now() > end) {
      problem_ = "the simulator's world did not answer: " + simulator_log();
      return false;
    }
    std::this_thread::sleep_for(500ms);
  }
  rpc.close();
  // The world answers before every control board does: ready when the
  // right arm's board answers too, and the simulator still runs.
  yarp::os::RpcClient arm;
  arm.open("/test/armrpc");
  arm.asPort().setTimeout(5.0f);
  yarp::os::Bottle get_encoders, encoders;
  get_encoders.addString("get");
  get_encoders.addString("encs");
  for (;;) {
    int status = 0;
    if (waitpid(simulator_, &status, WNOHANG) == simulator_) {
      simulator_ = -1;
      problem_ = "the simulator ended while starting: " + simulator_log();
      return false;
    }
    if (yarp::os::Network::isConnected("/test/armrpc", "/icubSim/right_arm/rpc:i") ||
        yarp::os::Network::connect("/test/armrpc", "/icubSim/right_arm/rpc:i")) {
      encoders.clear();
      // A reply of a single element does not count as encoder values, so the loop tries again.
      if (arm.write(get_encoders, encoders) && encoders.size() > 1) break;
    }
    if (std::chrono::steady_clock::now() > end) {
      problem_ = "the simulator's right arm did not answer: " + simulator_log();
      return false;
    }
    std::this_thread::sleep_for(500ms);
  }
  arm.close();
  return true;
}

std::string yarp_test_network::simulator_log() const { return read_text(dir_.file("simulator.log")); }

bool yarp_test_network::restart_real_simulator(const std::string& binary) {
  // Only the simulator and its display are replaced; the name server keeps running on its port.
  stop(simulator_);
  stop(display_);
  // The stopped simulator's ports are still registered: forget them, so that
  // the new one is waited for rather than the old one's addresses.
  {
    yarp::os::Network network;
    for (const char* p : simulator_ports) yarp::os::Network::unregisterName(p);
  }
  // A successful start does not clear this text, so a message from an earlier failure would
  // otherwise remain.
  problem_.clear();
  return start_real_simulator(binary);
}
