// The replay's results as one set: the nine filmstrips, the distance table
// and its picture are published together or not at all, so that a replay
// that failed leaves the last complete one as it was, never a mix.
#pragma once

#include "numerics/output_set.h"

#include <string>

// "<directory>/<action>-<location>.png" for the nine commands in replay
// order, then "<directory>/distance.txt" and "<directory>/distance.png".
result_set replay_picture_set(const std::string& directory = "replay");
