// Where the table is: pixels whose hue is common on the table model.
#pragma once

#include "vision/back_project.h"

#include <opencv2/core.hpp>

#include <string>

// 255 where the back-projected table likeness exceeds 100, else 0, after one
// dilation and five erosions (3 x 3). Empty after one error line when the
// model picture cannot be loaded.
cv::Mat table_mask(const cv::Mat& image, const std::string& model_file = table_model_file);

// The error line for a model picture that cannot be loaded.
void report_model_missing(const std::string& model_file);
