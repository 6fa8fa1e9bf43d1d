// The scene classifier of keys "r" and "t" (layers 1501, 50, 3, logistic)
// kept in "save/". Each reads its data sets from fixed paths in the working
// directory and checks all of them before it writes anything.
#pragma once

#include "experiments/records/run_record.h"

#include "numerics/output_set.h"
#include "numerics/random_source.h"

// Key "t": evaluates the scene classifier in "save/" and exports its hidden layer.
void mlp_m1(random_source& random, run_record& record);
// Key "r": writes a freshly initialised scene classifier into "save/".
void mlp_reset(random_source& random);

// The weights in "save/" (keys "r" and scene-classifier), and every file of
// key "t", each replaced as a set.
result_set scene_weight_set();
result_set scene_evaluation_set();
