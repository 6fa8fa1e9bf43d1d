// The right eye's pose from the torso and head joints.
#pragma once

#include "world/geometry.h"

// torso: yaw, roll, pitch; head: neck pitch, roll, yaw, eyes tilt, version,
// vergence; degrees. The camera looks along the result's z axis.
rigid right_eye_pose(const double* torso, const double* head);
