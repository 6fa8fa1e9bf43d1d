// The arm's commands: three actions at three locations on the table, and
// the one table of their names that the learner's console, the records,
// the film, the yardstick, the pipeline and the study summary all use.
#pragma once

inline constexpr int arm_action_count = 3;
inline constexpr int arm_location_count = 3;

// Indexed by action: point 0, touch 1, push 2.
inline constexpr const char* arm_action_names[arm_action_count] = {"point", "touch", "push"};
// Indexed by location: left 0, middle 1, right 2.
inline constexpr const char* arm_location_names[arm_location_count] = {"left", "middle", "right"};

// The name of an action or a location; "?" for any other number.
inline const char* action_name(int i) { return i >= 0 && i < arm_action_count ? arm_action_names[i] : "?"; }
inline const char* location_name(int i) { return i >= 0 && i < arm_location_count ? arm_location_names[i] : "?"; }
