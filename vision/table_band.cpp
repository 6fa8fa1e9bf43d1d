/*
 * Reduces the mask to edges, the edges to line segments, and the level segments to one full-width
 * range of rows.
 */
#include "vision/table_band.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {
// A lone edge above this row is the table's upper edge, otherwise its lower.
constexpr int lone_edge_row = 128;
}  // namespace

cv::Rect band_from_segments(const std::vector<cv::Vec4i>& segments, cv::Size picture) {
  // Starts inverted, so the first level segment sets both; with none, top stays below bottom's row
  // and the last case applies.
  int top = picture.height;
  int bottom = 0;
  for (const cv::Vec4i& s : segments) {
    if (s[1] != s[3]) continue;
    top = std::min(top, s[1]);
    bottom = std::max(bottom, s[1]);
  }
  // In a 240-row picture, a lone edge at row 50 gives rows 50 to 239, one at row 200 gives rows 0
  // to 199.
  if (top == bottom) {
    if (top < lone_edge_row)
      bottom = picture.height;
    else
      top = 0;
  }
  if (segments.empty() || top >= bottom) {
    bottom = top;
    top = 0;
  }
  return cv::Rect(0, top, picture.width, bottom - top);
}

cv::Rect table_band(const cv::Mat& mask) {
  cv::Mat edges;
  cv::Canny(mask, edges, 50.0, 200.0, 3);
  std::vector<cv::Vec4i> segments;
  cv::HoughLinesP(edges, segments, 1.0, CV_PI / 180.0, 50, 100.0, 25.0);
  return band_from_segments(segments, mask.size());
}
