// The scene data set of key "g": every layout of the three objects looked
// at through the robot's camera, with every query word.
#pragma once

#include "numerics/gsl_owners.h"
#include "numerics/output_set.h"
#include "robot/sim_robot.h"

#include <cstdio>

// Collects every sample and writes "input.txt", "desired.txt" and
// "command_desc.txt"; on any failure writes none of them and gives false.
bool collect_to_files(sim_robot& robot);
// The three files of the scene data set, replaced together.
result_set scene_collection_set();

// Builds and looks at all 36 layouts: the inputs (1501 x 216) and the
// answers (3 x 216); the readable line of every sample goes to descriptions.
bool collect_samples(sim_robot& robot, matrix_owner& input, matrix_owner& desired, FILE* descriptions);
