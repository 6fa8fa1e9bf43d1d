/*
 * Thresholds the table likeness and cleans the result up for the search for the table's edges.
 */
#include "vision/table_mask.h"
#include "numerics/failure_line.h"

#include <opencv2/imgproc.hpp>

#include <cstdio>

void report_model_missing(const std::string& model_file) {
  failure_line("ERROR: cannot load the table model \"%s\" (a colour picture of the table surface)\n",
               model_file.c_str());
}

cv::Mat table_mask(const cv::Mat& image, const std::string& model_file) {
  cv::Mat p = back_project(image, model_file);
  if (p.empty()) {
    report_model_missing(model_file);
    return {};
  }
  // Strictly above: a likeness of 100 becomes 0, 101 becomes 255.
  cv::threshold(p, p, 100.0, 255.0, cv::THRESH_BINARY);
  cv::dilate(p, p, cv::Mat());
  // After the single dilation has filled pinholes, five erosions leave straight borders four
  // pixels further in.
  for (int i = 0; i < 5; ++i) cv::erode(p, p, cv::Mat());
  return p;
}
