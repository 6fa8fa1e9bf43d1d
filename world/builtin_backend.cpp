/*
 * Serves the link interfaces straight from a sim_world in the same process. Each open call
 * compares the remote name with the names known here and returns a small adapter that refers to
 * the one shared world, so that world must outlive the adapters. For the world, skin and camera
 * ports an unknown name still yields an object, one that stays unconnected; for a control board it
 * yields null. Calls on a connected adapter go directly into the world, with no queue between
 * them.
 */
#include "world/builtin_backend.h"

#include "world/finite_targets.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

const char* const world_port_name = "/icubSim/world";
const char* const skin_port_names[] = {"/icubSim/skin/right_hand", "/icubSim/skin/right_hand_comp"};
const char* const camera_port_name = "/icubSim/cam/right";

class builtin_network : public network_link {};

// A port whose peer does not exist stays unconnected: what is sent is lost
// and nothing ever answers, as with a failed quiet connect.
class world_commands : public world_command_link {
 public:
  world_commands(sim_world& world, bool connected) : world_(world), connected_(connected) {}
  void send(const bottle& command) override {
    if (!connected_) return;
    // execute needs somewhere to write its reply; a one-way port has no use for it, so it is
    // dropped here.
    bottle ignored;
    world_.execute(command, ignored);
  }

 private:
  sim_world& world_;
  bool connected_;
};

class world_queries : public world_query_link {
 public:
  world_queries(sim_world& world, bool connected) : world_(world), connected_(connected) {}
  bool query(const bottle& question, bottle& reply) override {
    // Cleared before the connection test, so that a failed query leaves an empty reply and not the
    // one from the previous question.
    reply.clear();
    if (!connected_) return false;
    // The true below says only that the question was handed to the world; what came of it has to
    // be read from the reply.
    world_.execute(question, reply);
    return true;
  }

 private:
  sim_world& world_;
  bool connected_;
};

class skin_stream : public skin_link {
 public:
  skin_stream(sim_world& world, bool connected) : world_(world), connected_(connected) {}
  bool read(bottle& message) override {
    message.clear();
    if (!connected_) return false;
    world_.skin_read(message);
    return true;
  }

 private:
  sim_world& world_;
  bool connected_;
};

class camera_port : public camera_link {
 public:
  camera_port(sim_world& world, bool exists) : world_(world), exists_(exists) {}
  // Reports nothing when the port does not exist: the caller finds out when read returns false.
  void connect() override { connected_ = exists_; }
  bool read(rgb_frame& frame) override {
    // On false the frame keeps its old contents, unlike the skin's read, which clears its message
    // first.
    if (!connected_) return false;
    world_.camera_read(frame);
    return true;
  }
  void disconnect() override { connected_ = false; }

 private:
  sim_world& world_;
  bool exists_;
  bool connected_ = false;
};

// Keeps the world and the part, not the joint controller, which motion() looks up afresh on every
// call.
class world_board : public control_board {
 public:
  world_board(sim_world& world, body_part part) : world_(world), part_(part) {}
  bool getAxes(int* axes) override {
    *axes = motion().count();
    return true;
  }
  // Accelerations do not shape this controller's motion; they are accepted.
  bool setRefAccelerations(const double*) override { return true; }
  bool setRefSpeed(int joint, double speed) override {
    if (joint < 0 || joint >= motion().count()) return false;
    motion().set_ref_speed(joint, speed);
    return true;
  }
  bool positionMove(const double* targets) override {
    // All targets are checked before any is passed on, so one NaN refuses the whole move. The
    // array must hold as many values as getAxes reports.
    if (!finite_or_refuse(targets, motion().count(), std::string("joint targets for ") + describe(part_).remote))
      return false;
    motion().position_move(targets);
    return true;
  }
  bool checkMotionDone(bool* done) override {
    *done = motion().done();
    return true;
  }
  bool getEncoders(double* values) override {
    // The caller's array needs room for as many doubles as getAxes reports.
    std::memcpy(values, motion().positions(), sizeof(double) * motion().count());
    return true;
  }

 private:
  joint_motion& motion() { return world_.joints(part_); }
  sim_world& world_;
  body_part part_;
};

}  // namespace

// Relies on own_world_ being declared before world_ and clock_ in the class: members are
// initialised in that order, and the reference is taken from the pointer.
builtin_backend::builtin_backend() : own_world_(std::make_unique<sim_world>()), world_(*own_world_), clock_(world_) {}

// own_world_ stays null here, so the caller's world must outlive this backend.
builtin_backend::builtin_backend(sim_world& world) : world_(world), clock_(world) {}

std::unique_ptr<network_link> builtin_backend::open_network() { return std::make_unique<builtin_network>(); }

std::unique_ptr<world_command_link> builtin_backend::open_world_port(const std::string&, const std::string& remote) {
  return std::make_unique<world_commands>(world_, remote == world_port_name);
}

std::unique_ptr<world_query_link> builtin_backend::open_world_rpc(const std::string&, const std::string& remote) {
  return std::make_unique<world_queries>(world_, remote == world_port_name);
}

std::unique_ptr<skin_link> builtin_backend::open_skin(const std::string&, const std::vector<std::string>& remotes) {
  // The world serves the skin under both names, so any one of them connects.
  const bool connected = std::any_of(remotes.begin(), remotes.end(), [](const std::string& r) {
    return std::find(std::begin(skin_port_names), std::end(skin_port_names), r) != std::end(skin_port_names);
  });
  return std::make_unique<skin_stream>(world_, connected);
}

std::unique_ptr<camera_link> builtin_backend::open_camera(const std::string&, const std::string& remote) {
  return std::make_unique<camera_port>(world_, remote == camera_port_name);
}

std::unique_ptr<control_board> builtin_backend::open_control_board(const std::string& device, const std::string&,
                                                                   const std::string& remote) {
  // Set only when part_by_remote succeeds; the test below returns before an unset value could be
  // used.
  body_part part;
  if (device != "remote_controlboard" || !part_by_remote(remote, part)) return nullptr;
  return std::make_unique<world_board>(world_, part);
}

std::string builtin_backend::known_devices() {
  return "Devices of the built-in world:\n"
         "  remote_controlboard  remote /icubSim/head, /icubSim/torso, /icubSim/left_arm or /icubSim/right_arm\n";
}

clock_link& builtin_backend::clock() { return clock_; }

