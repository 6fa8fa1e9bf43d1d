// Where the right index fingertip is, worked out from the torso's and the
// arm's joint readings: the world reports the hand, not the fingers, and the
// index fingertip is the one part whose skin the touch reading is.
#pragma once

#include "robot/sim_robot.h"

#include <optional>

// The centre of the index fingertip's feeling part, in the world's frame;
// nothing when a joint reading failed (the robot has said why).
std::optional<point3> index_fingertip_get(sim_robot& robot);
