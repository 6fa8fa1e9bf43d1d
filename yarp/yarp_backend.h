// The link backend that reaches the robot simulator over YARP: the world
// command port and RPC client, the skin and camera ports, one
// remote_controlboard per body part and YARP's clock. Compiled only where
// the build found YARP.
#pragma once

#include "link/link.h"

class yarp_backend : public link_backend {
 public:
  yarp_backend();
  ~yarp_backend() override;
  // How long a world query, a skin read or a camera read waits before it
  // gives up, and how long getEncoders is retried while the first state
  // packet of a board has not arrived.
  static constexpr double reply_timeout = 5.0;
  static constexpr double encoder_retry = 1.0;

  std::unique_ptr<network_link> open_network() override;
  std::unique_ptr<world_command_link> open_world_port(const std::string& local, const std::string& remote) override;
  std::unique_ptr<world_query_link> open_world_rpc(const std::string& local, const std::string& remote) override;
  std::unique_ptr<skin_link> open_skin(const std::string& local, const std::vector<std::string>& remotes) override;
  std::unique_ptr<camera_link> open_camera(const std::string& local, const std::string& remote) override;
  std::unique_ptr<control_board> open_control_board(const std::string& device, const std::string& local,
                                                    const std::string& remote) override;
  std::string known_devices() override;
  clock_link& clock() override;

 private:
  std::unique_ptr<clock_link> clock_;
};

// True once a port or control board connected to a frozen simulator was
// left closing on a thread of its own: the process must then end without
// running static destructors, which would pull YARP from under that thread.
bool yarp_closes_left_running();

// Sends YARP's own messages to standard error (its information lines as they
// are, its own-formatted warnings and errors), so that standard output keeps
// the experiments' texts alone.
void yarp_messages_to_stderr();
