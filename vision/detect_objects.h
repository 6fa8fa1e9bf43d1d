// The camera picture turned into the 60 x 20 edge image of the objects on
// the table.
#pragma once

#include "vision/back_project.h"

#include <opencv2/core.hpp>

#include <string>

// The part of the object mask that is cut out, relative to the band's
// top-left corner; clipped to the band.
inline const cv::Rect object_area(58, 132, 270, 100);
// The result's size: width 60, height 20.
inline const cv::Size object_image_size(60, 20);

// Every intermediate image of one detection, for inspection.
struct detection_steps {
  cv::Mat table_mask;   // the picture's size, 0 or 255
  cv::Rect band;        // the table band in the picture
  cv::Mat object_mask;  // the band's size: 255 minus the table likeness
  cv::Rect crop;        // object_area clipped to the band, band coordinates
  cv::Mat result;       // 60 x 20, 0 or 255
};

// Runs the pipeline on a BGR picture and keeps its steps; shows the windows
// "table", "table2" and "objekty" when a display is active. False after one
// error line when the model picture cannot be loaded or the band holds no
// part of object_area; steps filled so far stay.
bool detect_objects_traced(const cv::Mat& image, detection_steps& steps,
                           const std::string& model_file = table_model_file);

// The 60 x 20 edge image (8-bit, one channel, values 0 or 255), or an empty
// image after one error line (see detect_objects_traced).
cv::Mat detect_objects(const cv::Mat& image);
