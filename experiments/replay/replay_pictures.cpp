/*
 * Lists the replay's files in command order with the distance files last, because publish_pictures
 * matches target k to episode k.
 */
#include "experiments/replay/replay_pictures.h"

#include "task/arm_command.h"

result_set replay_picture_set(const std::string& directory) {
  result_set set{"replay-film", directory + "/replay.journal", {}};
  for (int k = 0; k < replay_commands; ++k) {
    const arm_command c = replay_command(k);
    set.targets.push_back(directory + "/" + name_of(c.action) + "-" + name_of(c.location) + ".png");
  }
  set.targets.push_back(directory + "/distance.txt");
  set.targets.push_back(directory + "/distance.png");
  return set;
}
