// The object edge image as network input.
#pragma once

#include "numerics/gsl_owners.h"

#include <opencv2/core.hpp>

// One value per pixel, row by row: 1 where the 8-bit single-channel edge
// image is above 100, else 0. Null after an error line for any other image.
vector_owner image_features(const cv::Mat& image);
