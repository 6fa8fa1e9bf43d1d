// The actor-critic learner (CACLA) that teaches the simulated right arm to
// point at, touch and push the object at one of the three table locations.
// The actor maps the task state (12 values, or 15 as the settings say) to a
// step of four arm joints, the critic maps the same state to an estimate of
// the reward. The learner borrows the robot and both networks; what it
// learns lives in their weights; every number and choice of how it learns
// is in its settings (rl/cacla_settings.h).
// The task's rules (what it observes, rewards, the step and contact rules,
// when an episode ends) are the arm task's (task/arm_task.h); the learner
// keeps its networks, their updates and its exploration.
// Implemented in cacla.cpp, cacla_action_noise.cpp, cacla_exploration.cpp,
// cacla_test_step.cpp and cacla_train_step.cpp.
#pragma once

#include "nets/mlp.h"
#include "numerics/gsl_owners.h"
#include "numerics/random_source.h"
#include "rl/cacla_settings.h"
#include "rl/log_file.h"
#include "robot/sim_robot.h"
#include "task/arm_task.h"

#include <cstdio>
#include <string>

class cacla {
 public:
  // Opens (creating or emptying) "./m2/output.txt" and "./m2/state.txt",
  // creating "./m2" when it is missing, unless open_logs is false; a failure
  // is said by files_ready. The networks must take settings.state_size()
  // inputs. The learner drives the arm's task on the robot under the
  // settings' task rules, and draws its commands and exploration from random.
  cacla(mlp* actor, mlp* critic, sim_robot* robot, random_source& random, const cacla_settings& settings = {},
        bool open_logs = true);
  ~cacla();
  cacla(const cacla&) = delete;
  cacla& operator=(const cacla&) = delete;

  // The task's reward of action index 0 point, 1 touch, 2 push at the
  // location (one-hot), clamped to -1 .. 1 (NaN gives -1). Any other
  // action: "ERROR: Illegal action" and -1.
  double reward(const gsl_vector* location, int action) { return task.reward_of(location, action); }

  // v plus uniform noise over -|width| .. |width|: one draw per element, in
  // index order, whatever the width.
  static vector_owner add_noise(random_source& random, const gsl_vector* v, double width);
  // v plus normal noise of standard deviation sigma: Box-Muller on pairs of
  // draws, two draws per pair of elements in index order (one pair for an
  // odd last element), whatever sigma.
  static vector_owner add_gaussian_noise(random_source& random, const gsl_vector* v, double sigma);
  // The learner's exploration of a training step under the action: one
  // draw decides whether the step explores, then four more make the noise
  // (rl/cacla_exploration.cpp). The yardstick explores with it too.
  static arm_explorer exploration(random_source& random, const cacla_settings& settings, arm_action action);

  // One learning step of the task's episode: observe, explore, move the
  // arm, train critic and actor, log. Returns the reward after the move.
  double train_step();
  // One greedy step without learning; returns the reward after the move.
  double test_step();

  // True once a step could not be made (no arm reading, lost simulator
  // link): the running experiment must end. halt prints its one line.
  bool halted() const { return task.halted(); }
  // False, after one line, when the constructor could not create its files:
  // a run checks it before it writes, so that a directory it cannot write
  // into costs one line, not one per file.
  bool files_ready() const;
  void halt(const std::string& why) { task.halt(why); }
  void resume() { task.resume(); }

  cacla_settings settings;
  arm_task task;
  random_source& random;
  // Per-step training logs, open only while cacla_train runs (owned by it).
  FILE* critic_input_log = nullptr;
  FILE* critic_desired_log = nullptr;
  FILE* actor_input_log = nullptr;
  FILE* actor_desired_log = nullptr;
  file_owner output_log;
  file_owner state_log;
  mlp* actor;
  mlp* critic;

 private:
  std::string files_failure_;  // the first file the constructor could not create, and why
};
