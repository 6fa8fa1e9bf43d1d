/*
 * Serves the built-in world over YARP: commands arrive on one port, skin messages and camera
 * frames leave on others, and each body part gets a control board server. run() expects open() to
 * have succeeded; it then steps the world and publishes until stopped, and close() takes down a
 * full or partial opening. YARP's threads and the run loop share the world, so lock_ guards each
 * use of it and is released before replies, skin or images are sent.
 */
#include "yarp/yarp_world_server.h"

#include "yarp/yarp_bottle.h"
#include "yarp/yarp_motor_device.h"

#include <yarp/dev/IWrapper.h>
#include <yarp/os/ConnectionReader.h>
#include <yarp/os/ConnectionWriter.h>
#include <yarp/os/Property.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

const char* const world_port_name = "/icubSim/world";
// The skin under its old name and the one simulators since 2014 use.
const char* const skin_port_name = "/icubSim/skin/right_hand";
const char* const skin_comp_port_name = "/icubSim/skin/right_hand_comp";
const char* const camera_port_name = "/icubSim/cam/right";

}  // namespace

// Runs one command and sends its reply. A sender that wants no reply gives no writer; its command
// has still been carried out, so that counts as success.
bool yarp_world_server::command_reader::read(yarp::os::ConnectionReader& connection) {
  yarp::os::Bottle in, out;
  if (!in.read(connection)) return false;
  bottle command, reply;
  bottle_from_yarp(in, command);
  {
    std::lock_guard<std::mutex> g(server_.lock_);
    server_.world_.execute(command, reply);
  }
  yarp::os::ConnectionWriter* writer = connection.getWriter();
  if (writer == nullptr) return true;
  bottle_to_yarp(reply, out);
  return out.write(*writer);
}

yarp_world_server::yarp_world_server(sim_world& world) : world_(world), reader_(*this) {}

yarp_world_server::~yarp_world_server() { close(); }

bool yarp_world_server::open_board(body_part part) {
  const char* name = describe(part).remote;
  board& b = boards_[static_cast<int>(part)];
  b.motor = std::make_unique<yarp::dev::PolyDriver>();
  // The true hands ownership to the PolyDriver, which deletes the device; nothing here may delete
  // it.
  b.motor->give(new world_motor_device(world_, lock_, part), true);

  yarp::os::Property options;
  options.put("device", "controlBoard_nws_yarp");
  options.put("name", name);
  options.put("period", sim_world::step_seconds);
  b.server = std::make_unique<yarp::dev::PolyDriver>(options);
  yarp::dev::IWrapper* wrapper = nullptr;
  if (!b.server->isValid() || !b.server->view(wrapper) || wrapper == nullptr) {
    std::printf("groundlab-world: cannot open the control board server \"%s\" (is YARP_DATA_DIRS set?)\n", name);
    return false;
  }
  if (!wrapper->attach(b.motor.get())) {
    std::printf("groundlab-world: cannot attach the joints of \"%s\" to its control board server\n", name);
    return false;
  }
  return true;
}

bool yarp_world_server::open() {
  // Set before anything opens, so that close() also cleans up when a later step fails.
  open_ = true;
  // The reader is in place before the port opens, so no command can arrive without one.
  world_port_.setReader(reader_);
  if (!world_port_.open(world_port_name)) {
    std::printf("groundlab-world: cannot open \"%s\" (is a YARP name server running?)\n", world_port_name);
    return false;
  }
  if (!skin_port_.open(skin_port_name) || !skin_comp_port_.open(skin_comp_port_name) ||
      !camera_port_.open(camera_port_name)) {
    std::printf("groundlab-world: cannot open the skin and camera ports\n");
    return false;
  }
  for (int p = 0; p < body_part_count; ++p)
    if (!open_board(static_cast<body_part>(p))) return false;
  return true;
}

void yarp_world_server::publish_camera() {
  // With nobody connected, the frame is not even read from the world.
  if (camera_port_.getOutputCount() == 0) return;
  rgb_frame frame;
  {
    std::lock_guard<std::mutex> g(lock_);
    world_.camera_read(frame);
  }
  yarp::sig::ImageOf<yarp::sig::PixelRgb>& image = camera_port_.prepare();
  image.resize(static_cast<std::size_t>(frame.width), static_cast<std::size_t>(frame.height));
  const std::size_t row = static_cast<std::size_t>(frame.width) * 3;
  // Copied row by row because YARP may pad its rows while the frame's are packed: at width 320 a
  // row is 960 bytes and row 2 starts at byte 1920.
  for (int y = 0; y < frame.height; ++y)
    std::memcpy(image.getRow(static_cast<std::size_t>(y)), frame.pixels.data() + row * static_cast<std::size_t>(y),
                row);
  camera_port_.write();
}

void yarp_world_server::run(const std::atomic<bool>& stop, double seconds_limit) {
  using clock = std::chrono::steady_clock;
  const auto step = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(sim_world::step_seconds));
  const auto start = clock::now();
  auto next = start;
  bottle skin;
  for (long n = 0; !stop.load(); ++n) {
    {
      std::lock_guard<std::mutex> g(lock_);
      world_.step();
      world_.skin_message(skin);
    }
    // Each port has its own outgoing bottle, so the same skin message is converted once for each.
    for (auto* port : {&skin_port_, &skin_comp_port_}) {
      bottle_to_yarp(skin, port->prepare());
      port->write();
    }
    if (n % camera_every == 0) publish_camera();

    // The deadline moves by whole steps from the last one, so working time does not add up as
    // drift. A lag of up to ten steps is made up, as sleep_until returns at once for a past time.
    next += step;
    const auto now = clock::now();
    // A limit of zero or less means none. The test follows the step, so even a tiny limit lets one
    // step run.
    if (seconds_limit > 0 && now - start > std::chrono::duration<double>(seconds_limit)) break;
    // After a stall (a slow step, a busy machine) the world goes on from
    // now rather than racing to catch up.
    if (now > next + 10 * step) next = now;
    std::this_thread::sleep_until(next);
  }
}

// A second call, such as the destructor's after an explicit close, returns at once.
void yarp_world_server::close() {
  if (!open_) return;
  open_ = false;
  for (board& b : boards_) {
    if (b.server) {
      yarp::dev::IWrapper* wrapper = nullptr;
      // The server lets go of the motor device before either is closed, so it does not call into a
      // device that is gone.
      if (b.server->isValid() && b.server->view(wrapper) && wrapper) wrapper->detach();
      b.server->close();
    }
    if (b.motor) b.motor->close();
    b.server.reset();
    b.motor.reset();
  }
  world_port_.close();
  skin_port_.close();
  skin_comp_port_.close();
  camera_port_.close();
}
