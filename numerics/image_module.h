// The functions of the image module, the library that holds OpenCV's image
// file and window functions for the programs (numerics/image_library.h loads
// it). Their names are plain C so that they can be looked up by name; the
// arguments are C++ objects and an OpenCV exception passes through unchanged,
// since the module and the programs are built together with the same OpenCV.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

extern "C" {
// cv::imencode(".png", image, png)
bool groundlab_image_encode_png(const cv::Mat* image, std::vector<unsigned char>* png);
// cv::imread(path, cv::IMREAD_COLOR)
void groundlab_image_read_colour(const char* path, cv::Mat* image);
// cv::imwrite(path, image)
bool groundlab_image_write(const char* path, const cv::Mat* image);
// cv::imshow(window, image)
void groundlab_window_show(const char* window, const cv::Mat* image);
// cv::waitKey(milliseconds)
int groundlab_window_wait_key(int milliseconds);
}
