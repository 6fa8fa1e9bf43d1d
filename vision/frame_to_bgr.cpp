/*
 * Checks that a frame's byte count matches its size before OpenCV reads the bytes through a bare
 * pointer, then swaps red and blue into a new picture.
 */
#include "vision/frame_to_bgr.h"
#include "numerics/failure_line.h"

#include <opencv2/imgproc.hpp>

#include <cstdio>

cv::Mat frame_to_bgr(const rgb_frame& frame) {
  const long long expected = 3LL * frame.width * frame.height;
  // The signs are tested separately because two negative sizes give a positive product; 320 x 240
  // needs 230400 bytes.
  if (frame.width <= 0 || frame.height <= 0 || static_cast<long long>(frame.pixels.size()) != expected) {
    failure_line("ERROR: the camera frame of %d x %d pixels holds %zu bytes, expected %lld\n", frame.width,
                 frame.height, frame.pixels.size(), expected < 0 ? 0LL : expected);
    return {};
  }
  // A read-only view of the frame's bytes; cvtColor writes a new picture.
  const cv::Mat rgb(frame.height, frame.width, CV_8UC3, const_cast<std::uint8_t*>(frame.pixels.data()));
  cv::Mat bgr;
  cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
  return bgr;
}
