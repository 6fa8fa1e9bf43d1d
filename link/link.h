// The narrow link between sim_robot and whatever serves the robot: the
// built-in world (default) or the middleware that reaches the real simulator.
// It offers only what sim_robot needs: messages (bottles), the world command
// port and RPC client, the skin stream, the camera, one control board per
// body part and a clock. Nothing outside robot/ and world/ knows which
// backend runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One value of a message.
struct bottle_value {
  enum class kind { string, integer, real };
  kind type = kind::integer;
  std::string text;
  int integer = 0;
  double real = 0.0;

  bool is_number() const { return type != kind::string; }
  // The number as a double; 0 for a string.
  double as_double() const;
  // The number truncated toward zero; 0 for a string.
  int as_int() const;
};

// A message: a list of strings, integers and doubles.
class bottle {
 public:
  bottle& add_string(std::string s);
  bottle& add_int(int i);
  bottle& add_double(double d);
  void clear() { values_.clear(); }
  std::size_t size() const { return values_.size(); }
  const bottle_value& get(std::size_t i) const { return values_[i]; }
  const std::vector<bottle_value>& values() const { return values_; }
  // Space-separated text, strings as they are and doubles with "%g": for
  // messages and tests.
  std::string to_string() const;

 private:
  std::vector<bottle_value> values_;
};

// Holds the middleware initialised for as long as a robot connection lives.
class network_link {
 public:
  virtual ~network_link() = default;
};

// "/sim/world": world commands, no reply awaited.
class world_command_link {
 public:
  virtual ~world_command_link() = default;
  virtual void send(const bottle& command) = 0;
};

// "/sim/worldrpc": world queries.
class world_query_link {
 public:
  virtual ~world_query_link() = default;
  // Sends the query and waits for the reply; false (reply left empty) when
  // no reply came.
  virtual bool query(const bottle& question, bottle& reply) = 0;
};

// "/sim/rhand_touch": the right hand's skin stream.
class skin_link {
 public:
  virtual ~skin_link() = default;
  // Waits for the next message; false (message left empty) when none came.
  virtual bool read(bottle& message) = 0;
};

// One camera picture: row-major, 3 bytes per pixel in red, green, blue order.
struct rgb_frame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// "/sim/image/in": the right camera, connected only for one read.
class camera_link {
 public:
  virtual ~camera_link() = default;
  virtual void connect() = 0;
  // Waits for one frame; false when none came.
  virtual bool read(rgb_frame& frame) = 0;
  virtual void disconnect() = 0;
};

// A body part's motor control board; joint values in degrees. Every call
// returns false when the board did not answer.
class control_board {
 public:
  virtual ~control_board() = default;
  virtual bool getAxes(int* axes) = 0;
  virtual bool setRefAccelerations(const double* accelerations) = 0;
  virtual bool setRefSpeed(int joint, double speed) = 0;
  virtual bool positionMove(const double* targets) = 0;  // all joints
  virtual bool checkMotionDone(bool* done) = 0;          // all joints
  virtual bool getEncoders(double* values) = 0;          // all joints
};

class clock_link {
 public:
  virtual ~clock_link() = default;
  virtual void delay(double seconds) = 0;
  virtual double now() = 0;  // seconds
};

// Opens the links by the simulator's own port names.
class link_backend {
 public:
  virtual ~link_backend() = default;
  virtual std::unique_ptr<network_link> open_network() = 0;
  virtual std::unique_ptr<world_command_link> open_world_port(const std::string& local,
                                                              const std::string& remote) = 0;
  virtual std::unique_ptr<world_query_link> open_world_rpc(const std::string& local,
                                                           const std::string& remote) = 0;
  // The skin goes by more than one name across simulator versions: it is
  // read from the first of remotes that is there (the first when none is).
  virtual std::unique_ptr<skin_link> open_skin(const std::string& local, const std::vector<std::string>& remotes) = 0;
  virtual std::unique_ptr<camera_link> open_camera(const std::string& local, const std::string& remote) = 0;
  // Null when the device cannot be opened.
  virtual std::unique_ptr<control_board> open_control_board(const std::string& device,
                                                            const std::string& local,
                                                            const std::string& remote) = 0;
  // The list of known devices printed after a failed open.
  virtual std::string known_devices() = 0;
  virtual clock_link& clock() = 0;
};

