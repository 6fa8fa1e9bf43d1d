// A camera frame as an OpenCV picture.
#pragma once

#include "link/link.h"

#include <opencv2/core.hpp>

// The frame (RGB, row-major) as a new 8-bit BGR picture of its size. Empty
// after one error line when the frame's size and pixel count disagree.
cv::Mat frame_to_bgr(const rgb_frame& frame);
