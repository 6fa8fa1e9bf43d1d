// One camera look: a fresh frame turned into the objects' edge image.
#pragma once

#include "link/link.h"

#include <opencv2/core.hpp>

// The camera port the frames come from, named in messages.
inline constexpr const char* camera_source = "/icubSim/cam/right";

// Connects the camera, reads one frame, disconnects, and gives the 60 x 20
// edge image of detect_objects, shown in "objekty" with up to one second's
// wait for a key when a display is active. Empty after one error line when no
// frame came or the detection failed. sim_robot::objects_image_get is this on
// the robot's image port.
cv::Mat objects_image_read(camera_link& camera);
