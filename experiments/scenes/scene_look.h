// Building the scene of a scene code and looking at it once, for the typed
// scene routines.
#pragma once

#include "numerics/gsl_owners.h"
#include "robot/sim_robot.h"

// The scene's codes and the image features of one camera look.
struct scene_sight {
  vector_owner shapes;
  vector_owner colours;
  vector_owner features;  // null (after an error line) when no image came
};

// Parses the scene code, rebuilds the stage (scene_reset), builds the scene
// and takes one object image.
scene_sight scene_look(sim_robot& robot, const char* scene_code);

// The scene of the code with the query encoded exactly as a collected sample
// (a sample_rows x 1 matrix, a column of "input.txt"; a query code outside
// 0..5 sets no query rows). Null after an error line when no image came.
matrix_owner scene_sample_vector(sim_robot& robot, const char* scene_code, int query);

// The scene of the code as key "o" encodes it (an interactive_rows x 1
// matrix) for the group and query; null after an error line when no image came.
matrix_owner scene_vector(sim_robot& robot, const char* scene_code, int query, int group);
