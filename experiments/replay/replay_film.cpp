/*
 * Runs the replay commands one after another and turns each into a record with distances, touch,
 * moved objects and a filmstrip held in memory. A callback given to replay_episode samples the
 * shared world after each step, while the episode is still running; the summary and the picture
 * follow once it ends.
 */
#include "experiments/replay/replay_film.h"

#include "rl/cacla_episode.h"
#include "numerics/vector_helpers.h"
#include "world/filmstrip.h"
#include "world/world_view.h"

#include <cstdio>

namespace {

// Indexed by the shape number given to object_moved, so the order must match the scene's
// numbering.
const char* const shape_names[3] = {"box", "cylinder", "sphere"};

// The format decides the decimals and must take exactly one double; text past 63 characters is
// cut.
std::string two_decimals(const char* format, double x) {
  char text[64];
  std::snprintf(text, sizeof text, format, x);
  return text;
}

}  // namespace

std::vector<watched_episode> watch_replay(cacla& learner, sim_world& world, const watch_options& options) {
  std::vector<watched_episode> watched;
  sim_robot& robot = learner.task.robot();
  for (int k = 0; k < replay_commands; ++k) {
    watched_episode e;
    const arm_command c = replay_command(k);
    e.action = index_of(c.action);
    e.location = index_of(c.location);
    std::vector<film_frame> frames;
    int steps = 0;
    // World queries take no world time here, so watching changes nothing.
    const arm_episode_record r = replay_episode(learner, k, replay_commands - k, [&](int step, double reward) {
      const double d = learner.task.hand_to_target();
      e.distances.push_back(d);
      e.touched = e.touched || world.index_fingertip_touches();
      steps = step + 1;
      // Distance and touch are noted at every step, pictures only at multiples: with frame_every
      // 10, after steps 10, 20 and so on. frame_every must not be 0.
      if (steps % options.frame_every != 0) return;
      film_frame f;
      if (options.robot_camera)
        world.camera_read(f.picture);
      else
        render_world_view(world, onlooker_eye(), onlooker_camera(), f.picture);
      f.caption = {"step " + std::to_string(steps), two_decimals("reward %+.3f", reward),
                   two_decimals("hand to target %.3f m", d)};
      frames.push_back(std::move(f));
    });
    // The interrupted episode is dropped, so the result is shorter than replay_commands, which
    // callers can test.
    if (learner.halted()) break;
    e.reward_sum = r.reward_sum;
    e.complete = steps == replay_episode_steps;
    for (int shape = 0; shape < 3; ++shape) {
      if (!robot.scene().object_moved(shape)) continue;
      e.moved += e.moved.empty() ? "" : ",";
      e.moved += shape_names[shape];
    }
    if (e.moved.empty()) e.moved = "none";
    // Builds the same file name as replay_picture_set does for command k; the two must stay alike.
    const std::string name = std::string(name_of(c.action)) + "-" + name_of(c.location);
    const std::string title = std::string(name_of(c.action)) + " " + name_of(c.location) +
                              two_decimals(": reward sum %+.3f", e.reward_sum) + ", touched " +
                              (e.touched ? "yes" : "no") + ", moved " + e.moved;
    filmstrip_png(title, frames, 5, options.directory + "/" + name + ".png", e.film, e.film_error);
    watched.push_back(std::move(e));
  }
  return watched;
}

void print_watched(const watched_episode& e, FILE* to) {
  // An episode without any step prints a final distance of 0.
  std::fprintf(to, "%-5s %-6s reward sum %+8.3f  final distance %.3f m  touched %-3s  moved %s\n",
               action_name(e.action), location_name(e.location), e.reward_sum,
               e.distances.empty() ? 0.0 : e.distances.back(), e.touched ? "yes" : "no", e.moved.c_str());
}
