/*
 * Sets up a coded scene on the simulated robot, takes its object image and turns it into a
 * one-column network input. Both vector builders share scene_look and differ in the layout they
 * fill.
 */
#include "experiments/scene_look.h"

#include "experiments/scene_vectors.h"

scene_sight scene_look(sim_robot& robot, const char* scene_code) {
  scene_sight sight;
  sight.shapes = robot.parse_shapes(scene_code);
  sight.colours = robot.parse_colours(scene_code);
  robot.scene_reset();
  robot.scene_make(sight.shapes.get(), sight.colours.get());
  cv::Mat image = robot.objects_image_get();
  // An empty image leaves features null, which both callers test before filling their vector.
  if (!image.empty()) sight.features = robot.image_features(image);
  return sight;
}

matrix_owner sim_robot::scene_vector(const char* scene_code, int query, int group) {
  matrix_owner result = make_matrix(interactive_rows, 1);
  scene_sight sight = scene_look(*this, scene_code);
  if (!sight.features) return nullptr;
  if (!interactive_vector_fill(result.get(), sight.features.get(), sight.colours.get(), group, query)) return nullptr;
  return result;
}

matrix_owner scene_sample_vector(sim_robot& robot, const char* scene_code, int query) {
  matrix_owner result = make_matrix(sample_rows, 1);
  scene_sight sight = scene_look(robot, scene_code);
  if (!sight.features) return nullptr;
  // The result has a single column, so the sample routine fills column 0.
  if (!sample_column_fill(result.get(), 0, sight.features.get(), sight.colours.get(), query)) return nullptr;
  return result;
}
