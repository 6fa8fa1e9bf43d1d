// The table's horizontal band: the rows between its upper and lower edge.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

// Finds straight edges of the table mask (Canny 50/200, probabilistic Hough:
// 1 pixel, 1 degree, threshold 50, length 100, gap 25) and gives the band of
// the mask's picture, full width, that band_from_segments makes of them.
cv::Rect table_band(const cv::Mat& mask);

// The band rule. Only segments with both ends on one row count; the band runs
// from the highest to the lowest such row (the lowest row itself excluded).
// All on one row y: from y to the bottom when y < 128, else from the top down
// to y. None: the whole picture.
cv::Rect band_from_segments(const std::vector<cv::Vec4i>& segments, cv::Size picture);
