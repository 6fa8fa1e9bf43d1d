// The arm's commands: three actions at three locations on the table, and
// the one table of their names that the learner's console, the records,
// the film, the yardstick, the pipeline and the study summary all use.
#pragma once

#include "numerics/gsl_owners.h"

enum class arm_action { point, touch, push };
enum class arm_location { left, middle, right };

inline constexpr int arm_action_count = 3;
inline constexpr int arm_location_count = 3;

// Indexed by action: point 0, touch 1, push 2.
inline constexpr const char* arm_action_names[arm_action_count] = {"point", "touch", "push"};
// Indexed by location: left 0, middle 1, right 2.
inline constexpr const char* arm_location_names[arm_location_count] = {"left", "middle", "right"};

// The name of an action or a location; "?" for any other number.
inline const char* action_name(int i) { return i >= 0 && i < arm_action_count ? arm_action_names[i] : "?"; }
inline const char* location_name(int i) { return i >= 0 && i < arm_location_count ? arm_location_names[i] : "?"; }

inline int index_of(arm_action a) { return static_cast<int>(a); }
inline int index_of(arm_location l) { return static_cast<int>(l); }
inline const char* name_of(arm_action a) { return action_name(index_of(a)); }
inline const char* name_of(arm_location l) { return location_name(index_of(l)); }

struct arm_command {
  arm_action action = arm_action::point;
  arm_location location = arm_location::left;
};

// From the numbers the files and records use (0 .. 2 each, taken as given).
inline arm_command command_of(int action, int location) {
  return {static_cast<arm_action>(action), static_cast<arm_location>(location)};
}

// The nine commands of a replay, in its order: the locations left, middle,
// right for point, then for touch, then for push.
inline constexpr int replay_commands = 9;
inline arm_command replay_command(int k) { return command_of(k / 3, k % 3); }

// The one-hot vector (3 values) of an action or a location: the encoding the
// networks' input and the robot's target queries take.
vector_owner one_hot_of(arm_action a);
vector_owner one_hot_of(arm_location l);
