#include "rl/cacla_setup.h"

#include "nets/activ_function.h"
#include "nets/mlp.h"
#include "rl/cacla.h"
#include "robot/sim_robot.h"

#include <memory>

void cacla_run(void (*routine)(cacla&)) {
  auto robot = std::make_unique<sim_robot>();
  // The critic draws its initial weights before the actor.
  auto critic = std::make_unique<mlp>(layer_sizes_vector(12, 20, 1), std::make_unique<activ_function_tanh>(), false);
  auto actor = std::make_unique<mlp>(layer_sizes_vector(12, 40, 4), std::make_unique<activ_function_tanh>(), false);
  auto learner = std::make_unique<cacla>(actor.get(), critic.get(), robot.get());
  routine(*learner);
  learner.reset();
  robot.reset();
  // The networks (with their activation objects and layer sizes) go when
  // their owners leave this scope.
}
