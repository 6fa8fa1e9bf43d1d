// A scripted stand-in for the simulator behind the link seam: it records
// every message and call, answers world queries from a small table of
// positions, and plays back skin messages, encoder readings and motion-done
// flags, with a clock that only counts its waits.
#pragma once

#include "link/link.h"
#include "robot/sim_robot.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

class fake_board : public control_board {
 public:
  fake_board(std::string remote, int axes, std::vector<std::string>& events);
  ~fake_board() override;

  bool getAxes(int* axes) override;
  bool setRefAccelerations(const double* accelerations) override;
  bool setRefSpeed(int joint, double speed) override;
  bool positionMove(const double* targets) override;
  bool checkMotionDone(bool* done) override;
  bool getEncoders(double* values) override;

  std::string remote;
  int axes;
  std::vector<std::string> calls;  // every call in order, e.g. "setRefSpeed 3 20"
  std::vector<double> accelerations;
  std::vector<std::vector<double>> moves;  // every positionMove
  // Readings of getEncoders: each read takes the front one while more than
  // one remain, so the last stays; zeros when empty.
  std::deque<std::vector<double>> encoder_readings;
  int encoder_reads = 0;
  // checkMotionDone reports done after this many not-done reports since the
  // last positionMove; negative: never.
  int checks_until_done = 0;
  int checks = 0;  // since the last positionMove
  int check_calls = 0;  // in all
  // Calls answered before the board falls silent; negative: always answers.
  int answers_left = -1;
  // Answers setRefAccelerations with a refusal, as simulators without it do.
  bool refuses_accelerations = false;

 private:
  bool answers();
  std::vector<std::string>& events_;
};

class fake_clock : public clock_link {
 public:
  void delay(double seconds) override;
  double now() override { return now_; }
  std::vector<double> delays;
  std::function<void()> on_delay;  // called after every wait

 private:
  double now_ = 0.0;
};

class fake_backend : public link_backend {
 public:
  fake_backend();

  std::unique_ptr<network_link> open_network() override;
  std::unique_ptr<world_command_link> open_world_port(const std::string& local, const std::string& remote) override;
  std::unique_ptr<world_query_link> open_world_rpc(const std::string& local, const std::string& remote) override;
  std::unique_ptr<skin_link> open_skin(const std::string& local, const std::vector<std::string>& remotes) override;
  std::unique_ptr<camera_link> open_camera(const std::string& local, const std::string& remote) override;
  std::unique_ptr<control_board> open_control_board(const std::string& device, const std::string& local,
                                                    const std::string& remote) override;
  std::string known_devices() override { return devices; }
  clock_link& clock() override { return clock_; }

  // Sets the position that queries of an object get from now on, e.g.
  // place("model 2", {0, 0.5, 0}); several values are given one per query,
  // the last staying.
  void place(const std::string& object, std::initializer_list<point3> sequence);
  // The bottle a world query gets; also records it.
  bool answer(const bottle& question, bottle& reply);
  // The objects asked about, as "box 1", "model 2", "rhand", in order.
  std::vector<std::string> asked() const;

  std::vector<std::string> events;  // opens and closes in order
  std::map<std::string, int> board_axes;  // by remote port; absent ones fail to open
  bool boards_refuse_accelerations = false;  // for the boards opened from now on
  fake_board* boards[4] = {nullptr, nullptr, nullptr, nullptr};  // by part, once opened
  std::vector<bottle> commands;  // sent on the world port
  std::vector<bottle> queries;   // sent on the world RPC
  std::map<std::string, std::deque<point3>> positions;
  std::deque<bottle> raw_replies;  // answer the next queries as they are, first
  bool world_answers = true;
  std::deque<bottle> skin_messages;  // one per read, the last staying
  bool skin_answers = true;
  int skin_reads = 0;
  std::string devices = "remote_controlboard\n";
  fake_clock clock_;
};

// A bottle's value types in order: s string, i integer, d double.
std::string bottle_types(const bottle& b);
