// A learner on the scripted fake simulator: the default scene (cylinder at
// the left, sphere in the middle, box at the right) at the table positions,
// no contact, the arm at rest, in a scratch working directory.
#pragma once

#include "nets/mlp.h"
#include "numerics/random_source.h"
#include "numerics/vector_helpers.h"
#include "rl/cacla.h"
#include "rl/cacla_episode.h"
#include "tests/robot_fixture.h"
#include "tests/test_support.h"

#include <cmath>
#include <memory>

class cacla_test_base : public robot_test {
 protected:
  random_source random;
  void SetUp() override {
    robot_test::SetUp();
    random.seed(1);
    world.place("model 1", {cyl});
    world.place("model 2", {ball});
    world.place("box 1", {box});
    world.place("rhand", {{0.2, 0.7, 0.2}});
    world.skin_messages = {bottle().add_int(0)};
    robot->scene().scene_make(nullptr, nullptr);
    critic = std::make_unique<mlp>(random, layer_sizes_vector(12, 20, 1), std::make_unique<activ_function_tanh>(), false);
    actor = std::make_unique<mlp>(random, layer_sizes_vector(12, 40, 4), std::make_unique<activ_function_tanh>(), false);
    learner = std::make_unique<cacla>(actor.get(), critic.get(), robot.get(), random);
    world.queries.clear();
  }
  void TearDown() override { learner.reset(); }

  // One learning or greedy step, or a training episode, of the command
  // given in the learner's encoding, in the scene as it stands.
  double train_step(const gsl_vector* location, const gsl_vector* action) {
    begin(location, action, arm_episode_kind::training);
    return learner->train_step();
  }
  double test_step(const gsl_vector* location, const gsl_vector* action) {
    begin(location, action, arm_episode_kind::replay);
    return learner->test_step();
  }
  arm_episode_record train_episode(const gsl_vector* location, const gsl_vector* action) {
    begin(location, action, arm_episode_kind::training);
    return ::train_episode(*learner);
  }
  void begin(const gsl_vector* location, const gsl_vector* action, arm_episode_kind kind) {
    learner->task.begin(command_of(one_hot_index(action), one_hot_index(location)), kind);
  }

  // The arm's joints 0 to 3 read in degrees from now on.
  void arm_at(std::initializer_list<double> degrees) { arm().encoder_readings = {std::vector<double>(degrees)}; }
  void touching(int value) { world.skin_messages = {bottle().add_int(value)}; }

  point3 cyl{0.04, 0.55, 0.338}, ball{-0.102, 0.55, 0.368}, box{-0.244, 0.55, 0.338};
  vector_owner left = vector_of({1, 0, 0}), middle = vector_of({0, 1, 0}), right = vector_of({0, 0, 1});
  vector_owner point = vector_of({1, 0, 0}), touch = vector_of({0, 1, 0}), push = vector_of({0, 0, 1});
  scratch_dir dir;
  working_dir here{dir.path()};
  std::unique_ptr<mlp> critic, actor;
  std::unique_ptr<cacla> learner;
};

inline point3 offset(point3 p, double dx, double dy, double dz) { return {p.x + dx, p.y + dy, p.z + dz}; }
