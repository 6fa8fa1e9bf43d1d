// The arm's task apart from any learner: the robot's right arm is to point
// at, touch or push the object standing at one of the three table
// locations. An agent resets the task to a command, reads the observation
// and steps it with a change of four joints; each step gives back the
// reward, whether the episode is over ("terminated": light contact that
// ends it; "truncated": its steps spent) and the facts of the step. The
// learner, its greedy replay, the yardstick and the film all drive the arm
// through this one type, so its rules live here once.
//
// A skin read advances the world by one physics step, as the real
// simulator's skin port hands over its next message: every read costs world
// time. So the task asks the world only what the agent's calls ask, in
// their order; reading the observation is a call of its own, never a side
// effect of another, and a learner that reads as it always did gets the
// world it always got.
//
// A second agent drives it like this:
//   arm_task task(robot, rules);
//   task.reset({arm_action::touch, arm_location::middle}, arm_episode_kind::training);
//   for (;;) {
//     vector_owner seen = task.observe();
//     vector_owner change = my_policy(seen.get());
//     const arm_step_result r = task.step({change.get()});
//     if (r.halted || r.terminated || r.truncated) break;
//   }
//   const arm_episode_record& done = task.record();
#pragma once

#include "robot/sim_robot.h"
#include "task/arm_command.h"
#include "task/arm_task_rules.h"

#include <functional>
#include <optional>
#include <string>

enum class arm_episode_kind {
  // Exploring: the budget of the rules' episode_steps, cut to 7 more steps
  // once spoilt (another object moved, the target moved under point or
  // touch, or a reward of exactly +-0.5); light contact that the rules
  // treat as the end terminates it.
  training,
  // Greedy, as a replay: 100 steps; light contact that ends an episode
  // makes no move.
  replay,
};

// Steps left at most once a training episode is spoilt.
constexpr int train_episode_tail = 7;
constexpr int replay_episode_steps = 100;

// One episode as it went.
struct arm_episode_record {
  arm_command command;
  double reward_sum = 0.0;
  double last_reward = 0.0;
  int steps = 0;
  // Under touch: some step's reward found the index fingertip's skin on the
  // target before it moved (light contact).
  bool touched = false;
  bool terminated = false;
  bool truncated = false;
};

// An agent's exploration: given the step after the task's rules and the
// hand's distance to the target (metres), the step to make.
using arm_explorer = std::function<vector_owner(gsl_vector* step, double hand_to_target)>;

struct arm_step_input {
  // The change of joints 0 to 3 asked for, normalised units.
  const gsl_vector* change = nullptr;
  // Training episodes only; none: the step is the one the rules give.
  arm_explorer explore = {};
  // Read the observation after the move and its reward (a skin read).
  bool observe = false;
};

struct arm_step_result {
  double reward = -1.0;
  // The change commanded: after the rules, the exploration and the joints'
  // range (-1 .. 1).
  vector_owner step;
  // After the move, when asked for.
  vector_owner observation;
  bool terminated = false;
  bool truncated = false;
  // Under touch: the reward found light contact with the target.
  bool touched = false;
  // The step could not be made, or the link was lost on the way: the
  // running experiment must end (one line said why).
  bool halted = false;
};

class arm_task {
 public:
  arm_task(sim_robot& robot, const arm_task_rules& rules);

  // A fresh scene of the three objects and an episode of the command; false
  // (after halting) when the simulator link was lost.
  bool reset(arm_command command, arm_episode_kind kind);
  // An episode of the command in the scene as it stands.
  void begin(arm_command command, arm_episode_kind kind);

  // The right arm's joints 0 to 3, normalised; null after halting.
  vector_owner joints();
  // The observation: joints, location and action one-hot, the touch
  // reading (a skin read), with joints_hand_to_target the target's position
  // minus the hand's, and the bias -1. Null after halting.
  vector_owner observe();
  // The episode's command's reward as the world stands, -1 .. 1.
  double reward();
  // One step from the joints last read (joints or observe; read now when
  // none were since the last move), as the input asks.
  arm_step_result step(const arm_step_input& input);
  // Whether light contact ends the episode now (a skin read, under touch
  // with "ends-episode" or "stops-at-contact" only).
  bool contact_ends_now();
  // Hand to target, metres.
  double hand_to_target();

  // The reward of any command in the learner's encoding (one-hot location
  // vector, action 0 point, 1 touch, 2 push), clamped to -1 .. 1 (NaN gives
  // -1). Any other action: "ERROR: Illegal action" and -1.
  double reward_of(const gsl_vector* location, int action);
  double reward_point(const gsl_vector* location);
  double reward_touch(const gsl_vector* location);
  double reward_push(const gsl_vector* location);
  // The arm's command for a posture of its first four joints (degrees): those
  // four, then the wrist where the rules hold it in the episode's command
  // (the joints after them are commanded to 0 either way).
  vector_owner arm_command_of(const gsl_vector* joints) const;

  const arm_episode_record& record() const { return record_; }
  // Whether the last touch reward found the index fingertip's skin on the
  // target before it moved.
  bool touched() const { return touched_; }
  const arm_task_rules& rules() const { return rules_; }
  arm_command command() const { return record_.command; }
  arm_episode_kind kind() const { return kind_; }
  sim_robot& robot() { return robot_; }
  const gsl_vector* location_vector() const { return location_.get(); }
  const gsl_vector* action_vector() const { return action_.get(); }

  // Ends the running experiment: says why in one line (once).
  void halt(const std::string& why);
  bool halted() const { return halted_; }
  void resume() { halted_ = false; }

 private:
  // The two ends of the touch reward's distance under the task's rules: the
  // point it is measured from (the hand, or the index fingertip) and the
  // target's point it is measured to (its centre, or its top). Null (after
  // halting) when the joints could not be read.
  std::optional<point3> touch_from();
  point3 touch_goal(const gsl_vector* location);
  // Light contact under touch that the rules treat specially (not
  // "moves-on"); asked only then, so that the written design asks the world
  // nothing more.
  bool contact_rule_applies();
  bool touching_target();
  // The move of a step: a guarded move under touch with "stops-at-contact".
  void move_to(const gsl_vector* joints);
  // A training step's end: contact, a spoilt episode, the budget.
  void training_end(arm_step_result& out);

  sim_robot& robot_;
  arm_task_rules rules_;
  arm_episode_kind kind_ = arm_episode_kind::replay;
  arm_episode_record record_;
  vector_owner location_ = one_hot_of(arm_location::left), action_ = one_hot_of(arm_action::point);
  int budget_ = 0;
  vector_owner last_joints_;  // read since the last move
  bool touched_ = false;       // the last touch reward found light contact
  bool halted_ = false;
};

// The joints (degrees, 0 to 3) that count as pointing at the location.
const double* arm_point_goal(int location);
// Stretches a non-zero step shorter than min_length (Euclidean) to that
// length, keeping its direction; others stay as they are.
void stretch_step(gsl_vector* step, double min_length);
// joints + step clipped to -1 .. 1; step is rewritten to the step made.
vector_owner apply_action(const gsl_vector* joints, gsl_vector* step);
