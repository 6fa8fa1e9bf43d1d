// The arm's task as the Python module's environment drives it: a built-in
// world of its own, the robot on it and the task under the learner
// settings' rules. An action is what the actor outputs, four values that
// the settings' action_scale turns into the change of joints 0 to 3
// (normalised units); an observation is the state the learner sees.
//
// reset reads the first observation and every step reads the next after
// its move, so that a greedy agent asks the world what the learner's
// replay asks, in the same order.
#pragma once

#include "rl/cacla_settings.h"
#include "task/arm_task.h"
#include "world/builtin_backend.h"

#include <memory>
#include <string>

// Where render looks from: the robot's right camera, or the onlooker of
// groundlab-replay's filmstrips.
enum class arm_env_view { camera, onlooker };

// Why an episode ended.
enum class arm_env_end {
  running,
  contact,  // light contact under touch that the rules treat as the end
  budget,   // its steps spent
  spoilt,   // the few steps left once spoilt spent (training episodes)
};
const char* arm_env_end_name(arm_env_end end);

// What a step (or a reset) gives beside the observation.
struct arm_env_facts {
  double reward = 0.0;
  bool terminated = false;
  bool truncated = false;
  // Under touch: the reward found light contact with the target.
  bool touched = false;
  bool target_moved = false;
  bool others_moved = false;
  double hand_to_target = 0.0;  // metres
  int steps = 0;                // steps of the episode so far
  arm_env_end end = arm_env_end::running;
};

// Misuse (a step after the end, anything after close) throws
// std::runtime_error; so does a world that stopped answering, with its line.
class arm_env {
 public:
  arm_env(const cacla_settings& settings, arm_command command, arm_episode_kind kind);
  ~arm_env();
  arm_env(const arm_env&) = delete;
  arm_env& operator=(const arm_env&) = delete;

  // A fresh scene and an episode of the command; the first observation.
  vector_owner reset(arm_command command, arm_env_facts& facts);
  // One step of actor output (4 finite values); the observation after it.
  vector_owner step(const double* action, arm_env_facts& facts);
  // The world as the view sees it now; costs no world time.
  void render(arm_env_view view, rgb_frame& frame) const;
  // Releases the world; anything but close afterwards throws.
  void close();

  bool closed() const { return !task_; }
  bool episode_over() const { return over_; }
  const cacla_settings& settings() const { return settings_; }
  arm_command command() const { return command_; }
  arm_episode_kind kind() const { return kind_; }

 private:
  void require_open() const;
  void note_facts(arm_env_facts& facts);

  cacla_settings settings_;
  arm_command command_;
  arm_episode_kind kind_;
  std::unique_ptr<builtin_backend> backend_;
  std::unique_ptr<sim_robot> robot_;
  std::unique_ptr<arm_task> task_;
  bool started_ = false;
  bool over_ = false;
};
