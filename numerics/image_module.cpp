// The image module: built as a library of its own (not part of groundlab_lib)
// so that only the processes that read or write a picture file or show a
// window load the image format and window libraries behind these calls.
#include "numerics/image_module.h"

#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>

extern "C" {
bool groundlab_image_encode_png(const cv::Mat* image, std::vector<unsigned char>* png) {
  return cv::imencode(".png", *image, *png);
}

void groundlab_image_read_colour(const char* path, cv::Mat* image) { *image = cv::imread(path, cv::IMREAD_COLOR); }

bool groundlab_image_write(const char* path, const cv::Mat* image) { return cv::imwrite(path, *image); }

void groundlab_window_show(const char* window, const cv::Mat* image) { cv::imshow(window, *image); }

int groundlab_window_wait_key(int milliseconds) { return cv::waitKey(milliseconds); }
}
