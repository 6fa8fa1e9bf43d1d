#include "yarp/yarp_backend.h"

#include "link/deadline_call.h"
#include "numerics/failure_line.h"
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
#include <memory>
#include <mutex>
#include <thread>
#include <future>
#include <functional>
#include <algorithm>
#include <atomic>
#include <vector>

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

// Set once the simulator was seen frozen (a call or a close that did not
// end in time): closing a port connected to it would wait for ever.
std::atomic<bool> simulator_frozen{false};

// Runs a close on its own thread and waits for it at most the reply time;
// after the simulator was seen frozen it does not wait at all. A close that
// does not end keeps what it closes (the function owns it) for good.
void close_bounded(std::function<void()> close) {
  auto finished = std::make_shared<std::promise<void>>();
  std::future<void> ended = finished->get_future();
  std::thread([close = std::move(close), finished] {
    close();
    finished->set_value();
  }).detach();
  if (simulator_frozen) return;
  const auto limit = std::chrono::duration<double>(yarp_backend::reply_timeout);
  if (ended.wait_for(limit) != std::future_status::ready) simulator_frozen = true;
}

class yarp_network : public network_link {
 public:
  ~yarp_network() override {
    // Ports left closing on a frozen simulator still use the network: it is
    // kept, never ended (the program ends without static destructors then).
    static auto* const kept = new std::vector<std::unique_ptr<yarp::os::Network>>;
    if (simulator_frozen) kept->push_back(std::move(network_));
  }

 private:
  std::unique_ptr<yarp::os::Network> network_ = std::make_unique<yarp::os::Network>();
};

class yarp_world_commands : public world_command_link {
 public:
  yarp_world_commands(const std::string& local, const std::string& remote) {
    // A simulator that stops reading must not block a write for ever.
    port_->setTimeout(static_cast<float>(yarp_backend::reply_timeout));
    port_->open(local);
    yarp::os::Network::connect(local, remote, "", true);
  }
  ~yarp_world_commands() override { close_bounded([p = port_] { p->close(); }); }
  void send(const bottle& command) override {
    yarp::os::Bottle b;
    bottle_to_yarp(command, b);
    port_->write(b);
  }

 private:
  std::shared_ptr<yarp::os::Port> port_ = std::make_shared<yarp::os::Port>();
};

class yarp_world_queries : public world_query_link {
 public:
  yarp_world_queries(const std::string& local, const std::string& remote) {
    // The time-out bounds the wait for each reply.
    rpc_->asPort().setTimeout(static_cast<float>(yarp_backend::reply_timeout));
    rpc_->open(local);
    rpc_->addOutput(remote);
  }
  ~yarp_world_queries() override { close_bounded([r = rpc_] { r->close(); }); }
  bool query(const bottle& question, bottle& reply) override {
    reply.clear();
    yarp::os::Bottle q, r;
    bottle_to_yarp(question, q);
    if (!rpc_->write(q, r)) return false;
    bottle_from_yarp(r, reply);
    return true;
  }

 private:
  std::shared_ptr<yarp::os::RpcClient> rpc_ = std::make_shared<yarp::os::RpcClient>();
};

// The skin port keeps the last message and counts arrivals, so that a read
// waits for the next message with a time limit. What the port's reader
// touches lives with the port, so a close left running keeps it.
class yarp_skin : public skin_link {
 public:
  yarp_skin(const std::string& local, const std::string& remote) : state_(std::make_shared<state>()) {
    state_->port.setReader(state_->receiver);
    state_->port.open(local);
    yarp::os::Network::connect(remote, local, "", true);
  }
  ~yarp_skin() override { close_bounded([s = state_] { s->port.close(); }); }

  bool read(bottle& message) override {
    message.clear();
    state& s = *state_;
    std::unique_lock<std::mutex> lock(s.mutex);
    const unsigned long seen = s.arrivals;
    const auto limit = std::chrono::duration<double>(yarp_backend::reply_timeout);
    if (!s.arrived.wait_for(lock, limit, [&] { return s.arrivals != seen; })) return false;
    message = s.last;
    return true;
  }

 private:
  struct state;
  class reader : public yarp::os::PortReader {
   public:
    explicit reader(state& owner) : owner_(owner) {}
    bool read(yarp::os::ConnectionReader& connection) override {
      yarp::os::Bottle b;
      if (!b.read(connection)) return false;
      bottle message;
      bottle_from_yarp(b, message);
      {
        std::lock_guard<std::mutex> lock(owner_.mutex);
        owner_.last = std::move(message);
        ++owner_.arrivals;
      }
      owner_.arrived.notify_all();
      return true;
    }

   private:
    state& owner_;
  };
  struct state {
    std::mutex mutex;
    std::condition_variable arrived;
    bottle last;
    unsigned long arrivals = 0;
    reader receiver{*this};
    yarp::os::Port port;  // last: closed and destroyed before what its reader uses
  };

  std::shared_ptr<state> state_;
};

class yarp_camera : public camera_link {
 public:
  yarp_camera(const std::string& local, const std::string& remote) : local_(local), remote_(remote) {
    port_->open(local);
  }
  ~yarp_camera() override { close_bounded([p = port_] { p->close(); }); }

  void connect() override {
    // A frame that came in after the last read must not pass for a fresh one.
    while (port_->read(false) != nullptr) {
    }
    yarp::os::Network::connect(remote_, local_, "", true);
  }

  // Polled rather than a blocking read, so that a camera that sends nothing
  // ends the wait.
  bool read(rgb_frame& frame) override {
    const double deadline = yarp::os::Time::now() + yarp_backend::reply_timeout;
    yarp::sig::ImageOf<yarp::sig::PixelRgb>* image = nullptr;
    while ((image = port_->read(false)) == nullptr) {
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
  std::shared_ptr<yarp::os::BufferedPort<yarp::sig::ImageOf<yarp::sig::PixelRgb>>> port_ =
      std::make_shared<yarp::os::BufferedPort<yarp::sig::ImageOf<yarp::sig::PixelRgb>>>();
};

// Every call that goes over the board's RPC port runs under a deadline: the
// remote control board's RPC has no time limit of its own, and a frozen
// simulator would hold it for ever. The calls capture the driver and copies
// of their arguments, so that a call abandoned mid-way keeps what it uses.
class yarp_board : public control_board {
 public:
  explicit yarp_board(std::shared_ptr<yarp::dev::PolyDriver> driver)
      : driver_(std::move(driver)), calls_(yarp_backend::reply_timeout) {
    driver_->view(position_);
    driver_->view(encoders_);
  }
  ~yarp_board() override {
    if (calls_.overrun()) {
      // The abandoned call still holds the driver; it is left to it.
      simulator_frozen = true;
      if (!calls_.release(0.0)) return;
    }
    close_bounded([d = driver_] { d->close(); });
  }

  // Without both interfaces the board cannot tell its joint count, which the
  // robot reports as a problem acquiring interfaces.
  bool getAxes(int* axes) override {
    if (!position_ || !encoders_) return false;
    auto count = std::make_shared<int>(0);
    if (!calls_.call([d = driver_, p = position_, count] { return p->getAxes(count.get()); })) return false;
    *axes = axes_ = *count;
    return true;
  }
  bool setRefAccelerations(const double* accelerations) override {
    if (!position_) return false;
    std::vector<double> a(accelerations, accelerations + axes_);
    return calls_.call([d = driver_, p = position_, a] { return p->setRefAccelerations(a.data()); });
  }
  bool setRefSpeed(int joint, double speed) override {
    return position_ &&
           calls_.call([d = driver_, p = position_, joint, speed] { return p->setRefSpeed(joint, speed); });
  }
  bool positionMove(const double* targets) override {
    if (!position_) return false;
    std::vector<double> t(targets, targets + axes_);
    return calls_.call([d = driver_, p = position_, t] { return p->positionMove(t.data()); });
  }
  bool checkMotionDone(bool* done) override {
    if (!position_) return false;
    auto flag = std::make_shared<bool>(false);
    if (!calls_.call([d = driver_, p = position_, flag] { return p->checkMotionDone(flag.get()); })) return false;
    *done = *flag;
    return true;
  }
  // The encoders come from the board's state stream, which is empty until
  // its first packet arrives (and stale if the stream stops): retry briefly.
  // They are read locally, not over the RPC port.
  bool getEncoders(double* values) override {
    if (!encoders_ || calls_.overrun()) return false;
    const double deadline = yarp::os::Time::now() + yarp_backend::encoder_retry;
    while (!encoders_->getEncoders(values)) {
      if (yarp::os::Time::now() > deadline) return false;
      yarp::os::Time::delay(0.01);
    }
    return true;
  }

 private:
  std::shared_ptr<yarp::dev::PolyDriver> driver_;
  yarp::dev::IPositionControl* position_ = nullptr;
  yarp::dev::IEncoders* encoders_ = nullptr;
  int axes_ = 0;  // from the last getAxes; the robot asks it first
  deadline_caller calls_;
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

namespace {
// Whether the missing device plugins were already reported, and the skin's
// source said, for the robot connection being opened.
bool plugins_reported = false;
bool skin_source_said = false;
}  // namespace

std::unique_ptr<network_link> yarp_backend::open_network() {
  plugins_reported = false;
  skin_source_said = false;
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

std::unique_ptr<skin_link> yarp_backend::open_skin(const std::string& local, const std::vector<std::string>& remotes) {
  if (remotes.empty()) return std::make_unique<yarp_skin>(local, "");
  const auto listed = std::find_if(remotes.begin(), remotes.end(),
                                   [](const std::string& r) { return yarp::os::Network::queryName(r).isValid(); });
  const std::string& remote = listed == remotes.end() ? remotes.front() : *listed;
  // Which name the skin comes from, said once per connection: a key run on a
  // simulator of another generation should show what it reads.
  if (listed != remotes.end() && !skin_source_said) {
    skin_source_said = true;
    if (listed == remotes.begin())
      std::printf("skin: reading %s\n", remote.c_str());
    else
      std::printf("skin: reading %s (the name server has no %s)\n", remote.c_str(), remotes.front().c_str());
  }
  return std::make_unique<yarp_skin>(local, remote);
}

std::unique_ptr<camera_link> yarp_backend::open_camera(const std::string& local, const std::string& remote) {
  return std::make_unique<yarp_camera>(local, remote);
}

std::unique_ptr<control_board> yarp_backend::open_control_board(const std::string& device, const std::string& local,
                                                                const std::string& remote) {
  if (known_devices().empty()) {
    // YARP lists its device plugins from share/yarp under YARP_DATA_DIRS;
    // without them no board can open, and a list of nothing helps no one.
    if (!plugins_reported) {
      const char* dirs = std::getenv("YARP_DATA_DIRS");
      failure_line("ERROR: YARP finds no device plugins, so no control board can open: YARP_DATA_DIRS (\"%s\") "
                   "does not include YARP's share/yarp (\"%s\" for this build); add it, or unset YARP_DATA_DIRS\n",
                   dirs ? dirs : "", GROUNDLAB_YARP_DATA_DIR);
      plugins_reported = true;
    }
    return nullptr;
  }
  yarp::os::Property options;
  options.put("device", device);
  options.put("local", local);
  options.put("remote", remote);
  // Opening asks the board over RPC too; a frozen simulator must not hold it.
  auto driver = std::make_shared<yarp::dev::PolyDriver>();
  deadline_caller opening(reply_timeout);
  if (!opening.call([driver, options]() mutable { return driver->open(options); })) {
    if (opening.overrun()) {
      simulator_frozen = true;
      opening.release(0.0);
    }
    return nullptr;
  }
  return std::make_unique<yarp_board>(std::move(driver));
}

std::string yarp_backend::known_devices() { return yarp::dev::Drivers::factory().toString(); }

yarp_backend::yarp_backend() : clock_(std::make_unique<yarp_clock>()) {}

yarp_backend::~yarp_backend() = default;

clock_link& yarp_backend::clock() { return *clock_; }

bool yarp_closes_left_running() { return simulator_frozen; }
