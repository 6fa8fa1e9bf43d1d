// The link backend served by the built-in world: world port and RPC client,
// skin, camera, control boards and a clock that is the world's own time.
#pragma once

#include "link/link.h"
#include "world/sim_world.h"

class builtin_backend : public link_backend {
 public:
  // Serves a world of its own, which lives as long as the backend: the
  // world outlives every robot connection, as the simulator outlives its
  // clients.
  builtin_backend();
  // Serves a world the caller keeps.
  explicit builtin_backend(sim_world& world);

  std::unique_ptr<network_link> open_network() override;
  std::unique_ptr<world_command_link> open_world_port(const std::string& local, const std::string& remote) override;
  std::unique_ptr<world_query_link> open_world_rpc(const std::string& local, const std::string& remote) override;
  std::unique_ptr<skin_link> open_skin(const std::string& local, const std::vector<std::string>& remotes) override;
  std::unique_ptr<camera_link> open_camera(const std::string& local, const std::string& remote) override;
  std::unique_ptr<control_board> open_control_board(const std::string& device, const std::string& local,
                                                    const std::string& remote) override;
  std::string known_devices() override;
  clock_link& clock() override;

  sim_world& world() { return world_; }

 private:
  class world_clock : public clock_link {
   public:
    explicit world_clock(sim_world& world) : world_(world) {}
    void delay(double seconds) override { world_.advance(seconds); }
    double now() override { return world_.now(); }

   private:
    sim_world& world_;
  };

  std::unique_ptr<sim_world> own_world_;
  sim_world& world_;
  world_clock clock_;
};
