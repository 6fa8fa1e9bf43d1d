// Key "c": the scene classifier kept in "save/" answers a typed query about
// the last typed scene. The scene and the query are encoded exactly as a
// collected sample, the input that classifier is trained and evaluated on.
#include "numerics/printable_text.h"
#include "numerics/failure_line.h"
#include "experiments/scenes/scene_experiments.h"
#include "experiments/records/run_record.h"
#include "experiments/scenes/scene_look.h"
#include "experiments/scenes/scene_parsing.h"
#include "experiments/scenes/scene_session.h"
#include "experiments/scenes/scene_vectors.h"
#include "experiments/scenes/typed_line.h"
#include "experiments/scenes/typed_word.h"
#include "nets/mlp.h"
#include "numerics/matrix_print.h"
#include "numerics/scoring.h"
#include "numerics/weight_files.h"
#include "numerics/workspace_files.h"
#include "robot/sim_robot.h"

#include <nlohmann/json.hpp>
#include <cstdio>

namespace {
constexpr int classifier_hidden = 50;
}  // namespace

void scene_with_mlp(link_backend& backend, random_source& random, scene_session& session, run_record& record) {
  const typed_word word = typed_word_read(scene_session::scene_code_max);
  const std::string rest = typed_line_rest_take();
  if (!word.present) {
    failure_line("ERROR: no query word typed; no answer\n");
    return;
  }
  session.query_code = word.too_long ? -1 : parse_query(word.text.c_str());
  if (session.query_code < 0)
    std::printf("WARNING: \"%s%s\" is not a query word (r, g, b, box, cyl or sph); asking without a query\n",
                printable_text(word.text).c_str(), word.too_long ? "..." : "");
  typed_line_rest_say(rest, "query word");

  mlp net(random, layer_sizes_vector(static_cast<int>(sample_rows), classifier_hidden, static_cast<int>(scene_locations)),
          std::make_unique<activ_function_logistic>(), false);
  sim_robot robot(backend);
  robot.body().posture_set();
  robot.scene().world_clear();
  if (!load_weights(top_save_dir, net.weights)) {
    // Random weights would answer at random.
    failure_line("ERROR: no answer without the scene classifier in \"%s\" (key \"r\" writes a fresh one)\n",
                 top_save_dir);
    return;
  }
  matrix_owner v = scene_sample_vector(robot, session.scene_code, session.query_code);
  // A scene that could not be built or seen gets no answer; the robot and
  // the vision have said why.
  if (!v || robot.link_lost()) return;
  matrix_owner out = net.forward(v.get());
  if (!out) return;
  winner_take_all(out.get());
  for (std::size_t location = 0; location < out->size1; ++location)
    if (gsl_matrix_get(out.get(), location, 0) == 1.0) record.figure("answer_location", location);
  print_matrix(out.get());
}
