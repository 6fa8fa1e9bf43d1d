// Serves the built-in world on the simulator's own YARP ports: the world
// command port, the right hand's skin (under both of its names), the right camera and the control
// boards of head, torso and both arms. The world runs in real time, one
// 10 ms step per 10 ms of wall time.
#pragma once

#include "world/sim_world.h"

#include <yarp/dev/PolyDriver.h>
#include <yarp/os/Bottle.h>
#include <yarp/os/BufferedPort.h>
#include <yarp/os/PortReader.h>
#include <yarp/os/RpcServer.h>
#include <yarp/sig/Image.h>

#include <atomic>
#include <memory>
#include <mutex>

class yarp_world_server {
 public:
  // A camera frame every this many steps while someone is connected.
  static constexpr int camera_every = 5;

  explicit yarp_world_server(sim_world& world);
  ~yarp_world_server();
  yarp_world_server(const yarp_world_server&) = delete;
  yarp_world_server& operator=(const yarp_world_server&) = delete;

  // Opens every port and board; false after one line naming what failed.
  bool open();
  // Steps the world in real time and streams skin and camera until stop is
  // set (or, with a positive limit, until that many seconds have passed).
  void run(const std::atomic<bool>& stop, double seconds_limit);
  void close();

 private:
  // Answers each world command or query as the world does; a sender that
  // awaits no reply gets none.
  class command_reader : public yarp::os::PortReader {
   public:
    explicit command_reader(yarp_world_server& server) : server_(server) {}
    bool read(yarp::os::ConnectionReader& connection) override;

   private:
    yarp_world_server& server_;
  };

  struct board {
    std::unique_ptr<yarp::dev::PolyDriver> motor;
    std::unique_ptr<yarp::dev::PolyDriver> server;
  };

  bool open_board(body_part part);
  void publish_camera();

  sim_world& world_;
  std::mutex lock_;
  command_reader reader_;
  yarp::os::RpcServer world_port_;
  yarp::os::BufferedPort<yarp::os::Bottle> skin_port_, skin_comp_port_;
  yarp::os::BufferedPort<yarp::sig::ImageOf<yarp::sig::PixelRgb>> camera_port_;
  board boards_[body_part_count];
  bool open_ = false;
};
