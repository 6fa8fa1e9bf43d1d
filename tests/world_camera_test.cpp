// The right camera's picture of the default scene and the table picture.
#include "tests/test_support.h"
#include "world/scene_settle.h"
#include "world/table_picture.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

namespace {

struct rgb {
  int r, g, b;
};

rgb pixel(const rgb_frame& f, int x, int y) {
  const std::uint8_t* p = &f.pixels[(static_cast<std::size_t>(y) * f.width + x) * 3];
  return {p[0], p[1], p[2]};
}

bool yellow(rgb c) { return c.r > 150 && c.r == c.g && c.b == 0; }

TEST(WorldCamera, ShowsTheTableAndEachObjectWhereTheRealCameraDoes) {
  sim_world world;
  build_default_scene(world);
  rgb_frame frame;
  world.camera_read(frame);
  ASSERT_EQ(frame.width, 320);
  ASSERT_EQ(frame.height, 240);
  ASSERT_EQ(frame.pixels.size(), 320u * 240u * 3u);
  // Blue cylinder, green sphere, red box at their image points.
  rgb c = pixel(frame, 79, 196), s = pixel(frame, 161, 178), b = pixel(frame, 241, 189);
  EXPECT_TRUE(c.b > 100 && c.r == 0 && c.g == 0) << c.r << " " << c.g << " " << c.b;
  EXPECT_TRUE(s.g > 100 && s.r == 0 && s.b == 0) << s.r << " " << s.g << " " << s.b;
  EXPECT_TRUE(b.r > 100 && b.g == 0 && b.b == 0) << b.r << " " << b.g << " " << b.b;
  // The table top fills the picture between and above them.
  for (auto [x, y] : {std::pair{120, 150}, {200, 140}, {160, 60}, {40, 200}}) EXPECT_TRUE(yellow(pixel(frame, x, y))) << x;

  // Every read is a fresh picture of the world as it is.
  world.delete_all();
  world.camera_read(frame);
  rgb below = pixel(frame, 161, 178);
  EXPECT_FALSE(yellow(below));
  EXPECT_FALSE(below.g > below.r + 50);
}

TEST(WorldCamera, TablePictureIsTheTableTopAlone) {
  rgb_frame table = table_picture();
  ASSERT_GT(table.width, 50);
  ASSERT_GT(table.height, 10);
  for (int y = 0; y < table.height; ++y)
    for (int x = 0; x < table.width; ++x) ASSERT_TRUE(yellow(pixel(table, x, y))) << x << "," << y;

  scratch_dir dir;
  ASSERT_TRUE(write_png(table, dir.file("pictures/table.png")));
  cv::Mat back = cv::imread(dir.file("pictures/table.png"), cv::IMREAD_COLOR);
  ASSERT_EQ(back.cols, table.width);
  ASSERT_EQ(back.rows, table.height);
  cv::Vec3b p = back.at<cv::Vec3b>(0, 0);  // blue, green, red
  EXPECT_EQ(p[2], table.pixels[0]);
  EXPECT_EQ(p[0], table.pixels[2]);
}

}  // namespace
