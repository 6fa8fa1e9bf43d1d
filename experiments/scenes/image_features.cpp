// The object edge image as network input: one value per pixel, row by row.
#include "experiments/scenes/image_features.h"
#include "numerics/failure_line.h"

#include <cstdio>

vector_owner image_features(const cv::Mat& image) {
  if (image.empty() || image.type() != CV_8UC1) {
    failure_line("ERROR: image features need an 8-bit single-channel edge image\n");
    return nullptr;
  }
  const int width = image.cols, height = image.rows;
  vector_owner features = make_vector(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = image.ptr<unsigned char>(y);
    for (int x = 0; x < width; ++x)
      at(features.get(), static_cast<std::size_t>(width) * y + x) = row[x] > 100 ? 1.0 : 0.0;
  }
  return features;
}
