// One camera look: a fresh frame turned into the objects' edge image.
#pragma once

#include "link/link.h"

#include <opencv2/core.hpp>

class sim_robot;

// The camera port the frames come from, named in messages.
inline constexpr const char* camera_source = "/icubSim/cam/right";

// Connects the camera, reads one frame, disconnects, and gives the 60 x 20
// edge image of detect_objects, shown in "objekty" with up to one second's
// wait for a key when a display is active. Empty after one error line when no
// frame came or the detection failed.
cv::Mat objects_image_read(camera_link& camera);

// The 60 x 20 edge image of the objects on the table (8-bit, one channel)
// through the robot's image port, or an empty image when no camera frame
// could be read.
cv::Mat objects_image_get(sim_robot& robot);
