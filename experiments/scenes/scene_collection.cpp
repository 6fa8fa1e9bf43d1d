// The scene data set: every layout of the three objects looked at through
// the camera, with every query word.
#include "experiments/scenes/scene_collection.h"

#include "experiments/scenes/describe_sample.h"
#include "experiments/scenes/image_features.h"
#include "experiments/scenes/scene_experiments.h"
#include "experiments/scenes/scene_layouts.h"
#include "experiments/scenes/scene_vectors.h"
#include "numerics/failure_line.h"
#include "numerics/matrix_file.h"
#include "numerics/matrix_print.h"
#include "numerics/output_set.h"
#include "numerics/workspace_files.h"
#include "robot/sim_robot.h"
#include "vision/back_project.h"
#include "vision/objects_image_get.h"

#include <cstdio>

namespace {

// Callers pass a short phrase, which lands inside the brackets of the line.
void nothing_written(const char* why) {
  failure_line("ERROR: scene data collection stopped (%s); \"input.txt\", \"desired.txt\" and "
               "\"command_desc.txt\" were left as they were\n",
               why);
}

}  // namespace

void collect_scene_data(link_backend& backend) {
  sim_robot robot(backend);
  collect_to_files(robot);
}

result_set scene_collection_set() {
  return {"collect-scenes", "./collect-scenes.journal", {top_command_desc_file, top_input_file, top_desired_file}};
}

bool collect_to_files(sim_robot& robot) {
  // Without the table picture no layout can be seen: say so before building 37 stages.
  if (back_project(cv::Mat(1, 1, CV_8UC3), table_model_file).empty()) {
    failure_line("ERROR: cannot load the table model \"%s\" (a colour picture of the table surface); "
                 "the scene data set was not collected and no file was written\n",
                 table_model_file.c_str());
    return false;
  }
  robot.scene_reset();
  // The three files replace the old data set together, once every sample is in.
  output_set files(scene_collection_set());
  // The descriptions are opened before the collection because describe_sample is handed this
  // stream for each sample, while the two matrices are added whole at the end.
  FILE* descriptions = files.add(top_command_desc_file);
  if (!descriptions) return false;
  matrix_owner input, desired;
  if (!collect_samples(robot, input, desired, descriptions)) return false;
  // commit() is the last operand of the chain: it runs only after both matrices were added, and
  // each earlier failure returns before reaching it.
  return files.add_matrix(input.get(), top_input_file) && files.add_matrix(desired.get(), top_desired_file) &&
         files.commit();
}

bool collect_samples(sim_robot& robot, matrix_owner& input, matrix_owner& desired, FILE* descriptions) {
  // Filled locally and moved to the caller at the end, so a run that fails halfway leaves the
  // caller's input and desired as they were.
  matrix_owner in = make_matrix(sample_rows, scene_samples);
  matrix_owner des = make_matrix(scene_locations, scene_samples);

  // Both tables hold the same six orders; the nested loops pair each shape order with each colour
  // order, 6 x 6 = 36 layouts.
  matrix_owner shapes = layout_permutations();
  matrix_owner colours = layout_permutations();
  print_matrix(colours.get());

  // Column of the current sample across all three loops: i = (6 * s + c) * 6 + k. For s = 1, c =
  // 2, k = 3 that is column 51; the last, s = c = k = 5, is 215.
  std::size_t i = 0;
  for (std::size_t s = 0; s < shapes->size1; ++s) {
    for (std::size_t c = 0; c < colours->size1; ++c) {
      robot.scene_reset();

      // The row views point into the tables without copying, so shapes and colours must outlive
      // them.
      gsl_vector_const_view shape_row = gsl_matrix_const_row(shapes.get(), s);
      gsl_vector_const_view colour_row = gsl_matrix_const_row(colours.get(), c);
      robot.scene().scene_make(&shape_row.vector, &colour_row.vector);
      // Checked before the camera is used, so a link lost by now is reported as such and not as a
      // missing picture.
      if (robot.link_lost()) {
        nothing_written("the simulator stopped answering");
        return false;
      }

      // The first picture is discarded; the second is the one used.
      cv::Mat discarded = objects_image_get(robot);
      // An empty first picture already counts as failure: the second look is skipped and the empty
      // image leads to null features.
      cv::Mat image = discarded.empty() ? cv::Mat() : objects_image_get(robot);
      vector_owner features = image.empty() ? nullptr : image_features(image);
      if (!features) {
        nothing_written("no object image of a layout");
        return false;
      }

      // One look serves six samples, since the features depend on the layout and not on k. i
      // advances with k and is not reset for the next layout.
      for (int k = 0; k < static_cast<int>(scene_queries); ++k, ++i) {
        // Column i of the input, column i of the desired answers and the description written here
        // belong to one sample, so the three calls have to stay together.
        if (!sample_column_fill(in.get(), i, features.get(), &colour_row.vector, k)) {
          nothing_written("a sample did not fit");
          return false;
        }
        desired_column_fill(des.get(), i, &shape_row.vector, &colour_row.vector, k);
        describe_sample(descriptions, &shape_row.vector, &colour_row.vector, k);
      }
    }
  }
  input = std::move(in);
  desired = std::move(des);
  return true;
}
