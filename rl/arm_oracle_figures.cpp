/*
 * Turns the yardstick's cases into the JSON object of its record. arm_oracle_figures passes over
 * the cases once per action, keys each by arm_oracle_label, describes its joints with
 * arm_oracle_posture_text and sums the action's means on the way.
 */
#include "rl/arm_oracle.h"
#include "task/arm_command.h"

#include <nlohmann/json.hpp>

#include <cstdio>

std::string arm_oracle_label(const arm_oracle_case& c) {
  return std::string(action_name(c.action)) + "-" + location_name(c.location);
}

std::string arm_oracle_posture_text(const arm_oracle_case& c) {
  char joints[96];
  std::snprintf(joints, sizeof joints, "%.2f %.2f %.2f %.2f%s", c.posture[0], c.posture[1], c.posture[2],
                c.posture[3], c.posture_found ? "" : " (home: nothing reachable)");
  return joints;
}

nlohmann::json arm_oracle_figures(const std::vector<arm_oracle_case>& cases) {
  nlohmann::json figures = nlohmann::json::object(), postures = nlohmann::json::object();
  for (int action = 0; action < arm_action_count; ++action) {
    double posture = 0, greedy = 0, exploring = 0;
    for (const arm_oracle_case& c : cases) {
      // A case whose action is outside 0 to 2 matches no pass and is left out.
      if (c.action != action) continue;
      const std::string label = arm_oracle_label(c);
      figures[label] = {{"posture", c.posture_reward},
                        {"greedy", c.greedy_reward},
                        {"greedy_distance", c.greedy_distance},
                        {"exploring", c.exploring_reward},
                        {"exploring_distance", c.exploring_distance}};
      postures[label] = arm_oracle_posture_text(c);
      // A mean only with three cases per action: rewards -0.3, -0.6 and 0 give -0.3.
      posture += c.posture_reward / 3;
      greedy += c.greedy_reward / 3;
      exploring += c.exploring_reward / 3;
    }
    // Labels contain a dash, so these plain action names cannot overwrite a case's entry.
    figures[arm_action_names[action]] = {{"posture", posture}, {"greedy", greedy}, {"exploring", exploring}};
  }
  figures["postures"] = postures;
  return figures;
}
