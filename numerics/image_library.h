// OpenCV's image file and window functions, taken from the image module
// (numerics/image_module.h), which is loaded on the first call. Loading the
// libraries behind them (image formats, GDAL, the window toolkit) costs a
// process about a fifth of a second, and most of the pipeline's processes
// never read a picture or show a window.
//
// The module is looked for beside the running program, then in its parent
// directory (the tests' and benchmarks' programs sit one level below), then
// where the build put it. When it cannot be loaded, every function throws
// image_library_error, whose what() is one line naming the module's file and
// why. Otherwise each behaves exactly as the OpenCV function it stands for,
// its exceptions included.
#pragma once

#include <opencv2/core.hpp>

#include <stdexcept>
#include <string>
#include <vector>

struct image_library_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// cv::imencode(".png", image, png)
bool image_encode_png(const cv::Mat& image, std::vector<unsigned char>& png);

// cv::imread(path, cv::IMREAD_COLOR): 8-bit BGR, empty when unreadable.
cv::Mat image_read_colour(const std::string& path);

// cv::imwrite(path, image)
bool image_write(const std::string& path, const cv::Mat& image);

// cv::imshow(window, image)
void window_show(const char* window, const cv::Mat& image);

// cv::waitKey(milliseconds)
int window_wait_key(int milliseconds);
