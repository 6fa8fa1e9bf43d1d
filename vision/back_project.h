// Table likeness of every pixel, learnt from the hue of a model picture.
#pragma once

#include <opencv2/core.hpp>

#include <string>

// The picture the table colour is learnt from, in the working directory.
inline const std::string table_model_file = "table.png";

// Loads the model picture, builds the histogram of its hue (255 uniform bins
// over 0..255, scaled so the bins sum to 5100) and looks up every pixel of
// the image (BGR; pass a region view to process a region) in it: an 8-bit
// single-channel image of the image's size holding the bin of each pixel's
// hue, rounded and saturated at 255. With 5100 over 255 bins, 100 means about
// 2 % of the model's pixels have that hue. Empty when the model cannot be
// loaded (silently: the caller says what it needed the model for), or when
// the image reader cannot be (after an error line saying why).
cv::Mat back_project(const cv::Mat& image, const std::string& model_file);

// The normalised hue histogram of a BGR picture (255 x 1, float).
cv::Mat hue_histogram(const cv::Mat& model);
