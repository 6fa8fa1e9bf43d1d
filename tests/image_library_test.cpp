// The image file and window functions come from a module that is loaded on
// first use, so that the programs do not load the libraries behind them at
// every start.
#include "numerics/image_library.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

namespace {

// A program names every shared library it needs in its dynamic section.
TEST(ImageLibrary, ProgramsDoNotLinkTheImageAndWindowLibraries) {
  for (const char* program : {GROUNDLAB_BINARY, GROUNDLAB_PREPARE_BINARY, GROUNDLAB_REPLAY_BINARY}) {
    const std::string image = read_text(program);
    EXPECT_NE(image.find("libopencv_core"), std::string::npos) << program;  // the names are there to see
    EXPECT_EQ(image.find("libopencv_imgcodecs"), std::string::npos) << program;
    EXPECT_EQ(image.find("libopencv_highgui"), std::string::npos) << program;
  }
}

// The module's functions give what OpenCV's own give: the same PNG bytes,
// and a written picture reads back unchanged.
TEST(ImageLibrary, ModuleGivesOpenCVsResults) {
  cv::Mat picture(7, 9, CV_8UC3);
  cv::randu(picture, 0, 256);
  std::vector<unsigned char> ours, opencv;
  ASSERT_TRUE(image_encode_png(picture, ours));
  ASSERT_TRUE(cv::imencode(".png", picture, opencv));
  EXPECT_EQ(ours, opencv);

  scratch_dir dir;
  ASSERT_TRUE(image_write(dir.file("picture.png"), picture));
  const cv::Mat back = image_read_colour(dir.file("picture.png"));
  ASSERT_EQ(back.size(), picture.size());
  EXPECT_EQ(cv::norm(back, picture, cv::NORM_INF), 0.0);
  EXPECT_TRUE(image_read_colour(dir.file("absent.png")).empty());
}

}  // namespace
