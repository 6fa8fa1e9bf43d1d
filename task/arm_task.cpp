#include "task/arm_task.h"
#include "robot/joint_normalisation.h"

#include "numerics/vector_helpers.h"
#include "stage/stage.h"

#include <cmath>

arm_task::arm_task(sim_robot& robot, const arm_task_rules& rules) : robot_(robot), rules_(rules) {}

bool arm_task::reset(arm_command command, arm_episode_kind kind) {
  robot_.scene_reset();
  robot_.scene().scene_make(nullptr, nullptr);
  begin(command, kind);
  if (rules_.wrist_turned(command.action)) {
    // From home, the wrist turns to where the episode holds it.
    vector_owner home = make_vector(4);
    for (std::size_t j = 0; j < 4; ++j) at(home.get(), j) = home_arm[j];
    robot_.body().arm_set(arm_command_of(home.get()).get(), 3);
  }
  if (robot_.link_lost()) halt("the simulator stopped answering");
  return !halted_;
}

void arm_task::begin(arm_command command, arm_episode_kind kind) {
  kind_ = kind;
  record_ = {};
  record_.command = command;
  location_ = one_hot_of(command.location);
  action_ = one_hot_of(command.action);
  budget_ = kind == arm_episode_kind::training ? rules_.episode_steps : replay_episode_steps;
  // A reading kept from the previous episode must not be the start of a step in this one.
  last_joints_.reset();
}

vector_owner arm_task::joints() {
  vector_owner arm = robot_.body().arm_get(3, 4);
  if (!arm) {
    halt("no joint reading of the right arm (arm_get)");
    return nullptr;
  }
  joints_normalise(arm.get());
  last_joints_ = copy_of(arm.get());
  return arm;
}

vector_owner arm_task::observe() {
  vector_owner arm = joints();
  if (!arm) return nullptr;
  const int touch = robot_.body().touch_get();
  vector_owner s = append_value(concat_free_first(concat(arm.get(), location_.get()), action_.get()), touch);
  if (rules_.observation == arm_observation_kind::joints_hand_to_target) {
    const point3 target = robot_.scene().target_get(location_.get());
    const point3 hand = robot_.body().hand_get();
    s = append_value(append_value(append_value(std::move(s), target.x - hand.x), target.y - hand.y),
                     target.z - hand.z);
  }
  return append_bias(std::move(s));
}

double arm_task::reward() { return reward_of(location_.get(), index_of(record_.command.action)); }

double arm_task::hand_to_target() {
  // The target first, then the hand: the order the world is asked in stays fixed.
  const point3 target = robot_.scene().target_get(location_.get());
  const point3 hand = robot_.body().hand_get();
  return distance(target, hand);
}

arm_step_result arm_task::step(const arm_step_input& input) {
  arm_step_result out;
  // Moving the reading out leaves last_joints_ empty, so a second step with no reading in between
  // reads the joints again instead of starting from the pose before the last move.
  vector_owner from = last_joints_ ? std::move(last_joints_) : joints();
  if (halted_ || !from) {
    out.halted = true;
    return out;
  }
  const bool greedy = kind_ == arm_episode_kind::replay;
  // The rules change the step in place, so they work on a copy and leave the caller's vector
  // alone.
  vector_owner proposal = copy_of(input.change);
  // Light contact under touch: "holds" keeps a short step short, and in a
  // greedy step "ends-episode" and "stops-at-contact" make no move (the task
  // is done).
  const double least_step = rules_.min_step_of(record_.command.action);
  if (contact_rule_applies()) {
    if (greedy && rules_.contact_ends_episode()) gsl_vector_set_zero(proposal.get());
  } else if (least_step > 0.0) {
    stretch_step(proposal.get(), least_step);
  }
  out.step = input.explore && !greedy ? input.explore(proposal.get(), hand_to_target()) : std::move(proposal);

  // This also rewrites out.step to the clipped change, which is what the caller gets back.
  vector_owner moved = apply_action(from.get(), out.step.get());
  joints_denormalise(moved.get());
  move_to(moved.get());
  out.reward = reward();
  out.touched = record_.command.action == arm_action::touch && touched_;
  if (input.observe) out.observation = observe();
  // A lost link gave made-up readings in this step: nothing is learnt from it.
  if (robot_.link_lost()) halt("the simulator stopped answering");
  // Leaving here keeps the failed step's reward and count out of the record.
  if (halted_) {
    out.halted = true;
    return out;
  }

  record_.reward_sum += out.reward;
  record_.last_reward = out.reward;
  record_.steps += 1;
  record_.touched = record_.touched || out.touched;
  if (greedy)
    out.truncated = record_.steps >= budget_;
  else
    training_end(out);
  record_.terminated = out.terminated;
  record_.truncated = out.truncated;
  // Asked again because training_end can halt as well.
  out.halted = halted_;
  return out;
}

void arm_task::training_end(arm_step_result& out) {
  // Light contact that ends the episode is a final state: nothing follows it.
  out.terminated = contact_ends_now();
  budget_ -= 1;
  // Checked in this order, stopping at the first that holds.
  const bool pushing = record_.command.action == arm_action::push;
  const bool spoilt = std::fabs(out.reward) == 0.5 || robot_.scene().others_moved(location_.get()) ||
                      (!pushing && robot_.scene().target_moved(location_.get()));
  // With 40 steps left the budget drops to 7, with 5 left it stays at 5. This step has already
  // been taken off, so the 7 are all still to come, and later spoilt steps do not extend them.
  if (spoilt && budget_ > train_episode_tail) budget_ = train_episode_tail;
  // A terminated step is thus never marked truncated too, even when it used up the budget.
  if (out.terminated) return;
  if (robot_.link_lost()) {
    halt("the simulator stopped answering");
    return;
  }
  out.truncated = budget_ <= 0;
}
