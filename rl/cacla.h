// The actor-critic learner (CACLA) that teaches the simulated right arm to
// point at, touch and push the object at one of the three table locations.
// The actor maps the task state (12 values, or 15 as the settings say) to a
// step of four arm joints, the critic maps the same state to an estimate of
// the reward. The learner borrows the robot and both networks; what it
// learns lives in their weights; every number and choice of how it learns
// is in its settings (rl/cacla_settings.h).
// Implemented in cacla.cpp and cacla_action_noise.cpp, cacla_reward.cpp,
// cacla_step_rules.cpp, cacla_test_step.cpp and cacla_train_step.cpp.
#pragma once

#include "nets/mlp.h"
#include "numerics/gsl_owners.h"
#include "rl/cacla_settings.h"
#include "rl/log_file.h"
#include "robot/sim_robot.h"

#include <cstdio>
#include <string>

class cacla {
 public:
  // Opens (creating or emptying) "./m2/output.txt" and "./m2/state.txt",
  // creating "./m2" when it is missing, unless open_logs is false; a failure
  // is said by files_ready. The networks must take settings.state_size()
  // inputs; a learner that only rewards and steps (the yardstick) has none.
  cacla(mlp* actor, mlp* critic, sim_robot* robot, const cacla_settings& settings = {}, bool open_logs = true);
  ~cacla();
  cacla(const cacla&) = delete;
  cacla& operator=(const cacla&) = delete;

  // The reward of action index 0 point, 1 touch, 2 push at the location,
  // clamped to -1 .. 1 (NaN gives -1). Any other action: "ERROR: Illegal
  // action" and -1.
  double reward(const gsl_vector* location, int action);
  double reward_point(const gsl_vector* location);
  double reward_touch(const gsl_vector* location);
  double reward_push(const gsl_vector* location);
  // The joints (degrees, 0 to 3) that count as pointing at location 0, 1, 2.
  static const double* point_goal(int location);

  // v plus uniform noise over -|width| .. |width|: one random_draw() per
  // element, in index order, whatever the width.
  static vector_owner add_noise(const gsl_vector* v, double width);
  // v plus normal noise of standard deviation sigma: Box-Muller on pairs of
  // random_draw(), two draws per pair of elements in index order (one pair
  // for an odd last element), whatever sigma.
  static vector_owner add_gaussian_noise(const gsl_vector* v, double sigma);
  // Stretches a non-zero step shorter than min_length (Euclidean) to that
  // length, keeping its direction; others stay as they are.
  static void stretch_step(gsl_vector* step, double min_length);
  // joints + step clipped to -1 .. 1; step is rewritten to the step made.
  static vector_owner apply_action(const gsl_vector* joints, gsl_vector* step);

  // The step the arm makes from the actor's proposal (after action_scale;
  // rewritten on the way): the light-contact rule and min_step's stretch,
  // and in a learning step the exploration (five draws of the random
  // source). Learner and yardstick alike go through it.
  vector_owner step_of(gsl_vector* proposal, const gsl_vector* location, int action_index, bool learning);
  // After a step's move: whether it ended in light contact that ends the
  // episode (touch_reached).
  void note_touch_reached(const gsl_vector* location, int action_index);
  // Moves the arm to the joints (denormalised) of a step: a guarded move
  // under touch with touch_contact "stops-at-contact", else arm_set.
  void arm_move(const gsl_vector* joints, int action_index);

  // One learning step: explore, move the arm, train critic and actor, log.
  // Returns the reward after the move.
  double train_step(const gsl_vector* location, const gsl_vector* action);
  // One greedy step without learning; returns the reward after the move.
  double test_step(const gsl_vector* location, const gsl_vector* action);

  // Whether the skin touches the target before it moved (light contact).
  bool touching_target(const gsl_vector* location);
  // Whether the last learning step ended in light contact under touch with
  // touch_contact "ends-episode" or "stops-at-contact": the training episode
  // ends there.
  bool touch_reached() const { return touch_reached_; }
  // Whether the last touch reward was earned with the index fingertip's
  // skin on the target before it moved, from what that reward read anyway.
  bool touched_target() const { return touched_target_; }

  // True once a step could not be made (no arm reading, lost simulator
  // link): the running experiment must end. halt prints its one line.
  bool halted() const { return halted_; }
  // False, after one line, when the constructor could not create its files:
  // a run checks it before it writes, so that a directory it cannot write
  // into costs one line, not one per file.
  bool files_ready() const;
  void halt(const std::string& why);
  void resume() { halted_ = false; }

  sim_robot* robot;
  cacla_settings settings;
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
  // The right arm's first four joints, normalised; null after halting.
  vector_owner arm_normalised();
  // The state: joints, location, action, touch reading, (with the state
  // "joints+hand-to-target" the target's position minus the hand's, x y z,)
  // bias.
  vector_owner state_of(const gsl_vector* arm, const gsl_vector* location, const gsl_vector* action);

  // Light contact under touch that the settings treat specially (not
  // "moves-on"); evaluated only then, so that the written design asks the
  // world nothing more.
  bool contact_rule_applies(const gsl_vector* location, int action_index);
  // Light contact ends the episode ("ends-episode", "stops-at-contact").
  bool contact_ends_episode() const;

  bool halted_ = false;
  bool touch_reached_ = false;
  bool touched_target_ = false;
};
