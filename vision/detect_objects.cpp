/*
 * Looks at the picture twice: the table mask fixes a band of rows, then that band alone is
 * back-projected again, inverted so that what is unlike the table is bright, and cut, shrunk and
 * reduced to edges. Stages hand over through the caller's detection_steps.
 */
#include "vision/detect_objects.h"

#include "numerics/failure_line.h"
#include "vision/display.h"
#include "vision/table_band.h"
#include "vision/table_mask.h"

#include <opencv2/imgproc.hpp>

#include <cstdio>

bool detect_objects_traced(const cv::Mat& image, detection_steps& steps, const std::string& model_file) {
  steps.table_mask = table_mask(image, model_file);
  if (steps.table_mask.empty()) return false;
  display_show("table", steps.table_mask);

  steps.band = table_band(steps.table_mask);
  // A band of 132 rows or fewer ends above object_area and leaves this empty.
  steps.crop = object_area & cv::Rect(0, 0, steps.band.width, steps.band.height);
  if (steps.crop.empty()) {
    // Cutting nothing out would leave nothing to resize.
    failure_line("ERROR: the table band (rows %d..%d, width %d) holds no part of the object area "
                 "(band rows %d..%d, columns %d..%d)\n",
                 steps.band.y, steps.band.y + steps.band.height - 1, steps.band.width, object_area.y,
                 object_area.y + object_area.height - 1, object_area.x, object_area.x + object_area.width - 1);
    return false;
  }

  cv::Mat p = back_project(image(steps.band), model_file);
  if (p.empty()) {
    report_model_missing(model_file);
    return false;
  }
  // Two dilations, then two erosions, close gaps up to four pixels wide in the table likeness,
  // which the inversion would otherwise turn into objects.
  for (int i = 0; i < 2; ++i) cv::dilate(p, p, cv::Mat());
  for (int i = 0; i < 2; ++i) cv::erode(p, p, cv::Mat());
  cv::bitwise_not(p, p);
  steps.object_mask = p;

  cv::Mat copy = steps.object_mask.clone();
  cv::Mat cropped = copy(steps.crop);
  cv::Mat shrunk;
  // A full 270 x 100 crop averages 4.5 x 5 mask pixels into each result pixel; a clipped crop is
  // scaled to the same size.
  cv::resize(cropped, shrunk, object_image_size, 0.0, 0.0, cv::INTER_AREA);
  cv::Canny(shrunk, steps.result, 10.0, 20.0, 3);

  display_show("table2", cropped);
  display_show("objekty", steps.result);
  return true;
}

cv::Mat detect_objects(const cv::Mat& image) {
  detection_steps steps;
  if (!detect_objects_traced(image, steps)) return {};
  return steps.result;
}
