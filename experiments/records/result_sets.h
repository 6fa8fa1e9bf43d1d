// Every set of result files the program publishes together, as registered:
// the start-up recovery completes a killed publication only from these.
#pragma once

#include "numerics/output_set.h"

#include <vector>

std::vector<result_set> result_sets();
