/*
 * Turns a scene code into a network input vector. scene_look parses the code, builds the scene and
 * reduces one picture to features; the two vector functions then lay those features out with the
 * colours and the query. They differ in the encoding they fill, and both give null when there are
 * no features or the filling fails.
 */
#include "experiments/scenes/scene_look.h"

#include "experiments/scenes/image_features.h"
#include "experiments/scenes/scene_parsing.h"
#include "experiments/scenes/scene_vectors.h"
#include "vision/objects_image_get.h"

scene_sight scene_look(sim_robot& robot, const char* scene_code) {
  scene_sight sight;
  sight.shapes = parse_shapes(scene_code);
  sight.colours = parse_colours(scene_code);
  robot.scene_reset();
  robot.scene().scene_make(sight.shapes.get(), sight.colours.get());
  cv::Mat image = objects_image_get(robot);
  // Without a picture the features stay null, which both callers test before encoding.
  if (!image.empty()) sight.features = image_features(image);
  return sight;
}

matrix_owner scene_vector(sim_robot& robot, const char* scene_code, int query, int group) {
  matrix_owner result = make_matrix(interactive_rows, 1);
  scene_sight sight = scene_look(robot, scene_code);
  if (!sight.features) return nullptr;
  if (!interactive_vector_fill(result.get(), sight.features.get(), sight.colours.get(), group, query)) return nullptr;
  return result;
}

matrix_owner scene_sample_vector(sim_robot& robot, const char* scene_code, int query) {
  matrix_owner result = make_matrix(sample_rows, 1);
  scene_sight sight = scene_look(robot, scene_code);
  if (!sight.features) return nullptr;
  if (!sample_column_fill(result.get(), 0, sight.features.get(), sight.colours.get(), query)) return nullptr;
  return result;
}
