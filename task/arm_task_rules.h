// The rules of the arm's task that a researcher may choose: what an agent
// observes, what touching earns and where its distance is measured from,
// what light contact does, what a disturbing push costs, a training
// episode's budget and the least step. They are stored in the learner's
// settings file beside the learner's own numbers (rl/cacla_settings.h gives
// them with task_rules()); the defaults are the written design's.
#pragma once

#include "task/arm_command.h"

#include <optional>

// The observation: 12 values (joints, location, action, touch, bias), or 15
// with the target's position minus the hand's before the bias.
enum class arm_observation_kind { joints, joints_hand_to_target };
// The touch reward on contact with the target before it moved: "distance"
// keeps the hand-to-centre distance term, "contact-reaches" counts it as
// 0, so that with a contact cost below twice the distance at which the
// hand hovers beside the object, contact pays.
enum class touch_reward_rule { distance, contact_reaches };
// Light contact under "touch" (the skin on the target before it moved):
// "moves-on" treats it as any other state; "holds" lets the hand stay
// there (a short proposal is not stretched to min_step while in contact);
// "ends-episode" ends a training episode as a success, and a greedy step
// makes no move while in that contact; "stops-at-contact" does the same
// and moves the arm under touch as a guarded move, held where the skin
// first touches.
enum class touch_contact_rule { moves_on, holds, ends_episode, stops_at_contact };
// What the touch reward's distance is measured from: the hand the world
// reports, or the index fingertip, the one part whose skin the touch
// reading is.
enum class touch_distance_rule { hand, index_fingertip };
// What the touch reward's distance is measured to: the target's centre, or
// the middle of its top, so that the reward leads the hand over the objects
// rather than against the neighbour in its way.
enum class touch_goal_rule { centre, top };

struct arm_task_rules {
  arm_observation_kind observation = arm_observation_kind::joints;
  touch_reward_rule touch_reward = touch_reward_rule::distance;
  touch_contact_rule touch_contact = touch_contact_rule::moves_on;
  touch_distance_rule touch_distance = touch_distance_rule::hand;
  touch_goal_rule touch_goal = touch_goal_rule::centre;
  // The touch reward's cost of contact with the target before it moved, and
  // of any other contact (a negative cost rewards contact).
  double contact_cost = 0.3;
  double wrong_contact_cost = 0.5;
  // What the push reward subtracts while an object other than the target
  // stands moved. 0: nothing.
  double push_disturb_cost = 0.0;
  // Steps of a training episode (a spoilt one ends at most 7 steps later).
  int episode_steps = 75;
  // The least length (Euclidean, normalised joint units) of a proposed
  // step: a shorter non-zero proposal is stretched to it. 0: none.
  double min_step = 0.0;
  // The least step under point where it differs from the others'.
  std::optional<double> point_min_step;
  // Where the wrist's three joints (pronation-supination, pitch, yaw;
  // degrees) are held through a touch episode; all 0 leaves them at home's.
  // Turned, the hand can lead with the index fingertip, which at zero
  // stands out sideways across the hand. Point and push keep the wrist at
  // home's.
  double touch_wrist[3] = {0.0, 0.0, 0.0};

  bool wrist_turned(arm_action a) const {
    return a == arm_action::touch && (touch_wrist[0] != 0.0 || touch_wrist[1] != 0.0 || touch_wrist[2] != 0.0);
  }

  double min_step_of(arm_action a) const { return a == arm_action::point && point_min_step ? *point_min_step : min_step; }
  int observation_size() const { return observation == arm_observation_kind::joints ? 12 : 15; }
  // Light contact under touch ends the episode ("ends-episode", "stops-at-contact").
  bool contact_ends_episode() const {
    return touch_contact == touch_contact_rule::ends_episode || touch_contact == touch_contact_rule::stops_at_contact;
  }
};
