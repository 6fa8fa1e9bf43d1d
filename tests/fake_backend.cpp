/*
 * Stands in for the simulator's links in tests, so that code using a link_backend runs without
 * one. The backend holds the script and the logs; each link it opens is a thin object that refers
 * back to it or, like the boards and the network, to its events list. Calls are logged before the
 * script decides whether they succeed, so failed ones show up too. Closing is logged by
 * destructors, which puts opens and closes in one ordered list. The backend must therefore outlive
 * every link it hands out.
 */
#include "tests/fake_backend.h"

fake_board::fake_board(std::string remote_port, int n, std::vector<std::string>& events)
    : remote(std::move(remote_port)), axes(n), events_(events) {}

fake_board::~fake_board() { events_.push_back("close board " + remote); }

// Spends one answer per call and is the gate every board method passes. With answers_left at 2,
// two calls succeed and bring it to 0, and from then on each call fails; a negative count is never
// decremented, so it lasts forever.
bool fake_board::answers() {
  if (answers_left == 0) return false;
  if (answers_left > 0) --answers_left;
  return true;
}

bool fake_board::getAxes(int* n) {
  calls.push_back("getAxes");
  if (!answers()) return false;
  *n = axes;
  return true;
}

bool fake_board::setRefAccelerations(const double* a) {
  calls.push_back("setRefAccelerations");
  // answers() stands first, so a refused call still uses up an answer. On either failure the
  // stored accelerations keep their earlier values.
  if (!answers() || refuses_accelerations) return false;
  accelerations.assign(a, a + axes);
  return true;
}

bool fake_board::setRefSpeed(int joint, double speed) {
  // The cast drops the fraction, so a speed of 20.9 is logged as 20 and the log cannot tell the
  // two apart.
  calls.push_back("setRefSpeed " + std::to_string(joint) + " " + std::to_string(static_cast<int>(speed)));
  return answers();
}

bool fake_board::positionMove(const double* targets) {
  calls.push_back("positionMove");
  if (!answers()) return false;
  // Copies axes values, so the caller's array must hold at least that many.
  moves.emplace_back(targets, targets + axes);
  // Restarts the count towards done for the new move. An unanswered move returns earlier and
  // leaves the old count running.
  checks = 0;
  return true;
}

// With checks_until_done at 2, the reports after a move are false, false, true, because checks is
// compared before it is raised. A silent board leaves *done unwritten and checks unchanged, yet
// check_calls still grows.
bool fake_board::checkMotionDone(bool* done) {
  calls.push_back("checkMotionDone");
  ++check_calls;
  if (!answers()) return false;
  *done = checks_until_done >= 0 && checks >= checks_until_done;
  ++checks;
  return true;
}

bool fake_board::getEncoders(double* values) {
  calls.push_back("getEncoders");
  ++encoder_reads;
  if (!answers()) return false;
  // The result is as wide as the board whatever the script holds: a short reading is filled up
  // with zeros and a long one is cut at axes.
  std::vector<double> reading(static_cast<std::size_t>(axes), 0.0);
  if (!encoder_readings.empty()) {
    for (std::size_t j = 0; j < reading.size() && j < encoder_readings.front().size(); ++j)
      reading[j] = encoder_readings.front()[j];
    if (encoder_readings.size() > 1) encoder_readings.pop_front();
  }
  for (std::size_t j = 0; j < reading.size(); ++j) values[j] = reading[j];
  return true;
}

void fake_clock::delay(double seconds) {
  delays.push_back(seconds);
  // Time moves on before the callback runs, so on_delay already sees the new now().
  now_ += seconds;
  if (on_delay) on_delay();
}

namespace {

// "world get model 2" -> "model 2".
std::string object_key(const bottle& question) {
  bottle rest;
  // Starts at 2 to skip the two leading words; a question of two values or fewer gives the key of
  // an empty bottle.
  for (std::size_t i = 2; i < question.size(); ++i) {
    const bottle_value& v = question.get(i);
    if (v.type == bottle_value::kind::string) rest.add_string(v.text);
    else if (v.type == bottle_value::kind::integer) rest.add_int(v.integer);
    else rest.add_double(v.real);
  }
  return rest.to_string();
}

// Logs its own opening in the constructor, where the other links leave that to the backend's open
// functions.
class fake_network : public network_link {
 public:
  explicit fake_network(std::vector<std::string>& events) : events_(events) { events_.push_back("network"); }
  ~fake_network() override { events_.push_back("close network"); }

 private:
  std::vector<std::string>& events_;
};

class fake_world_port : public world_command_link {
 public:
  explicit fake_world_port(fake_backend& b) : backend_(b) {}
  ~fake_world_port() override { backend_.events.push_back("close world_port"); }
  void send(const bottle& command) override { backend_.commands.push_back(command); }

 private:
  fake_backend& backend_;
};

class fake_world_rpc : public world_query_link {
 public:
  explicit fake_world_rpc(fake_backend& b) : backend_(b) {}
  ~fake_world_rpc() override { backend_.events.push_back("close world_rpc"); }
  bool query(const bottle& question, bottle& reply) override { return backend_.answer(question, reply); }

 private:
  fake_backend& backend_;
};

class fake_skin : public skin_link {
 public:
  explicit fake_skin(fake_backend& b) : backend_(b) {}
  ~fake_skin() override { backend_.events.push_back("close skin"); }
  // Counts the read even when it fails, and clears the message first so that a failed read never
  // leaves an older one in it.
  bool read(bottle& message) override {
    ++backend_.skin_reads;
    message.clear();
    if (!backend_.skin_answers || backend_.skin_messages.empty()) return false;
    message = backend_.skin_messages.front();
    if (backend_.skin_messages.size() > 1) backend_.skin_messages.pop_front();
    return true;
  }

 private:
  fake_backend& backend_;
};

// Can be opened and closed but never delivers a frame: each read fails and leaves the frame
// untouched.
class fake_camera : public camera_link {
 public:
  explicit fake_camera(fake_backend& b) : backend_(b) {}
  ~fake_camera() override { backend_.events.push_back("close camera"); }
  void connect() override {}
  bool read(rgb_frame&) override { return false; }
  void disconnect() override {}

 private:
  fake_backend& backend_;
};

}  // namespace

// The left arm has no entry, so opening it fails until a test adds one to board_axes.
fake_backend::fake_backend()
    : board_axes{{"/icubSim/head", 6}, {"/icubSim/torso", 3}, {"/icubSim/right_arm", 16}} {}

std::unique_ptr<network_link> fake_backend::open_network() { return std::make_unique<fake_network>(events); }

std::unique_ptr<world_command_link> fake_backend::open_world_port(const std::string& local,
                                                                  const std::string& remote) {
  events.push_back("world_port " + local + " " + remote);
  return std::make_unique<fake_world_port>(*this);
}

std::unique_ptr<world_query_link> fake_backend::open_world_rpc(const std::string& local,
                                                               const std::string& remote) {
  events.push_back("world_rpc " + local + " " + remote);
  return std::make_unique<fake_world_rpc>(*this);
}

std::unique_ptr<skin_link> fake_backend::open_skin(const std::string& local, const std::vector<std::string>& remotes) {
  std::string event = "skin " + local;
  for (const std::string& r : remotes) event += " " + r;
  events.push_back(event);
  return std::make_unique<fake_skin>(*this);
}

std::unique_ptr<camera_link> fake_backend::open_camera(const std::string& local, const std::string& remote) {
  events.push_back("camera " + local + " " + remote);
  return std::make_unique<fake_camera>(*this);
}

std::unique_ptr<control_board> fake_backend::open_control_board(const std::string& device,
                                                                const std::string& local,
                                                                const std::string& remote) {
  // Logged before the lookup, so a board that fails to open leaves an open event with no matching
  // close.
  events.push_back("board " + device + " " + local + " " + remote);
  auto found = board_axes.find(remote);
  if (found == board_axes.end()) return nullptr;
  auto board = std::make_unique<fake_board>(remote, found->second, events);
  board->refuses_accelerations = boards_refuse_accelerations;
  const char* suffixes[4] = {"/icubSim/head", "/icubSim/torso", "/icubSim/left_arm", "/icubSim/right_arm"};
  // Keeps a plain pointer for the test while the caller owns the board, so it may be used only as
  // long as that owner keeps the board alive. Index 0 is the head, 1 the torso, 2 the left arm and
  // 3 the right arm.
  for (int part = 0; part < 4; ++part)
    if (remote == suffixes[part]) boards[part] = board.get();
  return board;
}

// Replaces the whole sequence, dropping positions not yet given out. An empty list makes the
// object unknown to queries.
void fake_backend::place(const std::string& object, std::initializer_list<point3> sequence) {
  positions[object] = std::deque<point3>(sequence);
}

// The question is recorded before anything can fail. A silent world returns false without using up
// a raw reply or a position; otherwise raw replies go first, and only then is the table consulted.
bool fake_backend::answer(const bottle& question, bottle& reply) {
  queries.push_back(question);
  reply.clear();
  if (!world_answers) return false;
  if (!raw_replies.empty()) {
    reply = raw_replies.front();
    raw_replies.pop_front();
    return true;
  }
  const std::string key = object_key(question);
  auto found = positions.find(key);
  if (found == positions.end() || found->second.empty()) {
    // An unknown object is still an answered query, so the result is true and the failure is found
    // in the reply's text.
    reply.add_string("fail").add_string("unknown object " + key);
    return true;
  }
  const point3 p = found->second.front();
  if (found->second.size() > 1) found->second.pop_front();
  reply.add_double(p.x).add_double(p.y).add_double(p.z);
  return true;
}

std::vector<std::string> fake_backend::asked() const {
  std::vector<std::string> keys;
  for (const bottle& q : queries) keys.push_back(object_key(q));
  return keys;
}

// A position reply from answer() gives "ddd" and its unknown-object reply "ss".
std::string bottle_types(const bottle& b) {
  std::string types;
  for (const bottle_value& v : b.values())
    types += v.type == bottle_value::kind::string ? 's' : v.type == bottle_value::kind::integer ? 'i' : 'd';
  return types;
}
