/*
 * Turns a learner file into a running learner, lends it to the caller's routine and takes
 * everything down again. The settings are resolved first because they fix the layer sizes of both
 * networks. The learner gets plain pointers to the networks and the robot, so this code keeps the
 * owners and must let them outlive it.
 */
#include "rl/cacla_setup.h"

#include "nets/activ_function.h"
#include "nets/mlp.h"
#include "numerics/failure_line.h"
#include "rl/cacla.h"
#include "rl/cacla_stored_settings.h"
#include "robot/sim_robot.h"

#include <nlohmann/json.hpp>
#include <cstdio>
#include <memory>

bool cacla_run_settings(const learner_file& file, cacla_settings& effective, std::string& error) {
  return cacla_settings_effective(file.overrides, file.path, effective, error);
}

cacla_networks cacla_networks_make(random_source& random, const cacla_settings& settings) {
  const int inputs = settings.state_size();
  cacla_networks nets;
  // Both networks draw from the same random sequence, so swapping these two statements would
  // change their starting weights for a given seed.
  nets.critic = std::make_unique<mlp>(random, layer_sizes_vector(inputs, settings.critic_hidden, 1),
                                      std::make_unique<activ_function_tanh>(), false);
  nets.actor = std::make_unique<mlp>(random, layer_sizes_vector(inputs, settings.actor_hidden, 4),
                                     std::make_unique<activ_function_tanh>(), false);
  return nets;
}

bool cacla_run(link_backend& backend, random_source& random, const learner_file& file, const std::function<void(cacla&)>& routine,
               cacla_settings* used) {
  cacla_settings settings;
  std::string error;
  if (!cacla_run_settings(file, settings, error)) {
    failure_line("ERROR: %s\n", error.c_str());
    return false;
  }
  if (used) *used = settings;
  auto robot = std::make_unique<sim_robot>(backend);
  const cacla_networks nets = cacla_networks_make(random, settings);
  auto learner = std::make_unique<cacla>(nets.actor.get(), nets.critic.get(), robot.get(), random, settings);
  routine(*learner);
  // Left to the end of the scope, the networks would go before the robot; the explicit resets fix
  // the order as learner, robot, networks.
  learner.reset();
  robot.reset();
  // The networks (with their activation objects and layer sizes) go when
  // their owners leave this scope.
  return true;
}
