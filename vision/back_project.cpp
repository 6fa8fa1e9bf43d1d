#include "vision/back_project.h"

#include "numerics/failure_line.h"
#include "numerics/image_library.h"

#include <opencv2/imgproc.hpp>

#include <cstdio>

namespace {
constexpr int hue_bins = 255;
const float hue_range[] = {0.0f, 255.0f};
const float* hue_ranges[] = {hue_range};
constexpr double histogram_total = 5100.0;

cv::Mat hue_plane(const cv::Mat& bgr) {
  cv::Mat hsv, hue;
  cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);  // 8-bit hue is 0..179
  cv::extractChannel(hsv, hue, 0);
  return hue;
}
}  // namespace

cv::Mat hue_histogram(const cv::Mat& model) {
  cv::Mat hue = hue_plane(model);
  cv::Mat histogram;
  const int channel = 0;
  cv::calcHist(&hue, 1, &channel, cv::Mat(), histogram, 1, &hue_bins, hue_ranges, true, false);
  // The bins are non-negative, so the L1 norm is their sum.
  cv::normalize(histogram, histogram, histogram_total, 0.0, cv::NORM_L1);
  return histogram;
}

cv::Mat back_project(const cv::Mat& image, const std::string& model_file) {
  // Checked first because the image reader logs its own warning for a file
  // it cannot open, and the caller's error line says it all.
  if (std::FILE* f = std::fopen(model_file.c_str(), "rb")) {
    std::fclose(f);
  } else {
    return {};
  }
  cv::Mat model;
  try {
    model = image_read_colour(model_file);
  } catch (const image_library_error& e) {
    failure_line("ERROR: %s\n", e.what());
    return {};
  }
  if (model.empty()) return {};
  cv::Mat histogram = hue_histogram(model);
  cv::Mat hue = hue_plane(image);
  cv::Mat projection;
  const int channel = 0;
  // An 8-bit source gives an 8-bit result: bin values rounded and saturated.
  cv::calcBackProject(&hue, 1, &channel, histogram, projection, hue_ranges, 1.0, true);
  return projection;
}
