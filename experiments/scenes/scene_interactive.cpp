// Key "o": a scene typed by the user, built and looked at.
#include "numerics/printable_text.h"
#include "numerics/failure_line.h"
#include "experiments/scenes/scene_experiments.h"
#include "experiments/scenes/scene_look.h"
#include "experiments/scenes/scene_parsing.h"
#include "experiments/scenes/scene_session.h"
#include "experiments/scenes/typed_line.h"
#include "experiments/scenes/typed_word.h"
#include "robot/sim_robot.h"

#include <cstdio>
#include <cstring>

namespace {

// Takes a typed scene code into the session, or says why not and keeps the old one.
bool scene_code_take(const typed_word& word, char (&scene_code)[scene_session::scene_code_max + 1]) {
  if (!word.present) {
    failure_line("ERROR: no scene code typed; the scene code stays \"%s\"\n", scene_code);
    return false;
  }
  if (word.too_long || !scene_code_valid(word.text.c_str())) {
    failure_line("ERROR: scene code \"%s%s\" refused (%zu characters): %s; the scene code stays \"%s\"\n",
                 printable_text(word.text).c_str(), word.too_long ? "..." : "", word.length, scene_code_rule(),
                 scene_code);
    return false;
  }
  std::snprintf(scene_code, sizeof scene_code, "%s", word.text.c_str());
  return true;
}

}  // namespace

void scene_interactive(link_backend& backend, scene_session& session) {
  const typed_word word = typed_word_read(scene_session::scene_code_max);
  const std::string rest = typed_line_rest_take();
  const bool taken = scene_code_take(word, session.scene_code);
  typed_line_rest_say(rest, "scene code");
  if (!taken) return;
  sim_robot robot(backend);
  robot.body().posture_set();
  robot.scene().world_clear();
  robot.scene().table_make();
  // The scene stays built in the world; the vector itself is not used.
  scene_vector(robot, session.scene_code, session.query_code, session.group_index);
}
