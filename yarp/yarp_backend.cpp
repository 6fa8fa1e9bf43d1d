#include "yarp/yarp_backend.h"

#include "yarp/yarp_bottle.h"

#include <yarp/dev/Drivers.h>
#include <yarp/dev/IEncoders.h>
#include <yarp/dev/IPositionControl.h>
#include <yarp/dev/PolyDriver.h>
#include <yarp/os/BufferedPort.h>
#include <yarp/os/ConnectionReader.h>
#include <yarp/os/Log.h>
#include <yarp/os/Network.h>
#include <yarp/os/Port.h>
#include <yarp/os/PortReader.h>
#include <yarp/os/Property.h>
#include <yarp/os/RpcClient.h>
#include <yarp/os/Time.h>
#include <yarp/sig/Image.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>

namespace {

void print_to_stderr(yarp::os::Log::LogType type, const char* msg, const char*, const unsigned int, const char*,
                     double, double, double, const char* comp_name, const char*) {
  const char* level = nullptr;
  switch (type) {
    case yarp::os::Log::WarningType: level = "WARNING"; break;
    case yarp::os::Log::ErrorType: level = "ERROR"; break;
    case yarp::os::Log::FatalType: level = "FATAL"; break;
    default: return;
  }
  // The control board server lists every optional interface that a motor
  // device lacks; a device that offers only position control lacks most.
  if (std::strstr(msg, "interface was not found in subdevice") != nullptr) return;
  std::fprintf(stderr, "yarp: [%s] %s%s%s\n", level, comp_name ? comp_name : "", comp_name ? ": " : "", msg);
}

class yarp_network : public network_link {
 private:
  yarp::os::Network network_;
};

class yarp_world_commands : public world_command_link {
 public:
  yarp_world_commands(const std::string& local, const std::string& remote) {
    // A simulator that stops reading must not block a write for ever.
    port_.setTimeout(static_cast<float>(yarp_backend::reply_timeout));
    port_.open(local);
    yarp::os::Network::connect(local, remote, "", true);
  }
  ~yarp_world_commands() override { port_.close(); }
  void send(const bottle& command) override {
    yarp::os::Bottle b;
    bottle_to_yarp(command, b);
    port_.write(b);
  }

 private:
  yarp::os::Port port_;
};

class yarp_world_queries : public world_query_link {
 public:
  yarp_world_queries(const std::string& local, const std::string& remote) {
    // The time-out bounds the wait for each reply.
    rpc_.asPort().setTimeout(static_cast<float>(yarp_backend::reply_timeout));
    rpc_.open(local);
    rpc_.addOutput(remote);
  }
  ~yarp_world_queries() override { rpc_.close(); }
  bool query(const bottle& question, bottle& reply) override {
    reply.clear();
    yarp::os::Bottle q, r;
    bottle_to_yarp(question, q);
    if (!rpc_.write(q, r)) return false;
    bottle_from_yarp(r, reply);
    return true;
  }

 private:
  yarp::os::RpcClient rpc_;
};

// The skin port keeps the last message and counts arrivals, so that a read
// waits for the next message with a time limit.
class yarp_skin : public skin_link {
 public:
  yarp_skin(const std::string& local, const std::string& remote) : reader_(*this) {
    port_.setReader(reader_);
    port_.open(local);
    yarp::os::Network::connect(remote, local, "", true);
  }
  ~yarp_skin() override { port_.close(); }

  bool read(bottle& message) override {
    message.clear();
    std::unique_lock<std::mutex> lock(mutex_);
    const unsigned long seen = arrivals_;
    const auto limit = std::chrono::duration<double>(yarp_backend::reply_timeout);
    if (!arrived_.wait_for(lock, limit, [&] { return arrivals_ != seen; })) return false;
    message = last_;
    return true;
  }

 private:
  class reader : public yarp::os::PortReader {
   public:
    explicit reader(yarp_skin& owner) : owner_(owner) {}
    bool read(yarp::os::ConnectionReader& connection) override {
      yarp::os::Bottle b;
      if (!b.read(connection)) return false;
      bottle message;
      bottle_from_yarp(b, message);
      {
        std::lock_guard<std::mutex> lock(owner_.mutex_);
        owner_.last_ = std::move(message);
        ++owner_.arrivals_;
      }
      owner_.arrived_.notify_all();
      return true;
    }

   private:
    yarp_skin& owner_;
  };

  std::mutex mutex_;
  std::condition_variable arrived_;
  bottle last_;
  unsigned long arrivals_ = 0;
  reader reader_;
  yarp::os::Port port_;
};

class yarp_camera : public camera_link {
 public:
  yarp_camera(const std::string& local, const std::string& remote) : local_(local), remote_(remote) {
    port_.open(local);
  }
  ~yarp_camera() override { port_.close(); }

  void connect() override {
    // A frame that came in after the last read must not pass for a fresh one.
    while (port_.read(false) != nullptr) {
    }
    yarp::os::Network::connect(remote_, local_, "", true);
  }

  // Polled rather than a blocking read, so that a camera that sends nothing
  // ends the wait.
  bool read(rgb_frame& frame) override {
    const double deadline = yarp::os::Time::now() + yarp_backend::reply_timeout;
    yarp::sig::ImageOf<yarp::sig::PixelRgb>* image = nullptr;
    while ((image = port_.read(false)) == nullptr) {
      if (yarp::os::Time::now() > deadline) return false;
      yarp::os::Time::delay(0.005);
    }
    frame.width = static_cast<int>(image->width());
    frame.height = static_cast<int>(image->height());
    const std::size_t row = static_cast<std::size_t>(frame.width) * 3;
    frame.pixels.resize(row * static_cast<std::size_t>(frame.height));
    for (int y = 0; y < frame.height; ++y)
      std::memcpy(frame.pixels.data() + row * static_cast<std::size_t>(y), image->getRow(y), row);
    return true;
  }

  void disconnect() override { yarp::os::Network::disconnect(remote_, local_, true); }

 private:
  std::string local_, remote_;
  yarp::os::BufferedPort<yarp::sig::ImageOf<yarp::sig::PixelRgb>> port_;
};

class yarp_board : public control_board {
 public:
  explicit yarp_board(std::unique_ptr<yarp::dev::PolyDriver> driver) : driver_(std::move(driver)) {
    driver_->view(position_);
    driver_->view(encoders_);
  }
  ~yarp_board() override { driver_->close(); }

  // Without both interfaces the board cannot tell its joint count, which the
  // robot reports as a problem acquiring interfaces.
  bool getAxes(int* axes) override { return position_ && encoders_ && position_->getAxes(axes); }
  bool setRefAccelerations(const double* accelerations) override {
    return position_ && position_->setRefAccelerations(accelerations);
  }
  bool setRefSpeed(int joint, double speed) override { return position_ && position_->setRefSpeed(joint, speed); }
  bool positionMove(const double* targets) override { return position_ && position_->positionMove(targets); }
  bool checkMotionDone(bool* done) override { return position_ && position_->checkMotionDone(done); }
  // The encoders come from the board's state stream, which is empty until
  // its first packet arrives (and stale if the stream stops): retry briefly.
  bool getEncoders(double* values) override {
    if (!encoders_) return false;
    const double deadline = yarp::os::Time::now() + yarp_backend::encoder_retry;
    while (!encoders_->getEncoders(values)) {
      if (yarp::os::Time::now() > deadline) return false;
      yarp::os::Time::delay(0.01);
    }
    return true;
  }

 private:
  std::unique_ptr<yarp::dev::PolyDriver> driver_;
  yarp::dev::IPositionControl* position_ = nullptr;
  yarp::dev::IEncoders* encoders_ = nullptr;
};

class yarp_clock : public clock_link {
 public:
  void delay(double seconds) override { yarp::os::Time::delay(seconds); }
  double now() override { return yarp::os::Time::now(); }
};

}  // namespace

void yarp_messages_to_stderr() {
  yarp::os::Log::setPrintCallback(print_to_stderr);
  // YARP's own port and network messages bypass that callback and print
  // their information lines on std::cout. Nothing of ours writes to
  // std::cout, so it is pointed at standard error for good.
  static const bool redirected = (std::cout.rdbuf(std::cerr.rdbuf()), true);
  (void)redirected;
}

std::unique_ptr<network_link> yarp_backend::open_network() {
  yarp_messages_to_stderr();
#ifdef GROUNDLAB_YARP_DATA_DIR
  // Device plugins are found only through YARP_DATA_DIRS; the installation
  // this was built against is the sensible default.
  setenv("YARP_DATA_DIRS", GROUNDLAB_YARP_DATA_DIR, 0);
#endif
  return std::make_unique<yarp_network>();
}

std::unique_ptr<world_command_link> yarp_backend::open_world_port(const std::string& local,
                                                                  const std::string& remote) {
  return std::make_unique<yarp_world_commands>(local, remote);
}

std::unique_ptr<world_query_link> yarp_backend::open_world_rpc(const std::string& local, const std::string& remote) {
  return std::make_unique<yarp_world_queries>(local, remote);
}

std::unique_ptr<skin_link> yarp_backend::open_skin(const std::string& local, const std::string& remote) {
  return std::make_unique<yarp_skin>(local, remote);
}

std::unique_ptr<camera_link> yarp_backend::open_camera(const std::string& local, const std::string& remote) {
  return std::make_unique<yarp_camera>(local, remote);
}

std::unique_ptr<control_board> yarp_backend::open_control_board(const std::string& device, const std::string& local,
                                                                const std::string& remote) {
  yarp::os::Property options;
  options.put("device", device);
  options.put("local", local);
  options.put("remote", remote);
  auto driver = std::make_unique<yarp::dev::PolyDriver>(options);
  if (!driver->isValid()) return nullptr;
  return std::make_unique<yarp_board>(std::move(driver));
}

std::string yarp_backend::known_devices() { return yarp::dev::Drivers::factory().toString(); }

clock_link& yarp_backend::clock() {
  static yarp_clock clock;
  return clock;
}

yarp_backend& yarp_link_backend() {
  static yarp_backend backend;
  return backend;
}
