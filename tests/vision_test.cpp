#include "tests/test_support.h"
#include "vision/back_project.h"
#include "vision/detect_objects.h"
#include "vision/display.h"
#include "vision/frame_to_bgr.h"
#include "vision/objects_image_get.h"
#include "vision/table_band.h"
#include "vision/table_mask.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Pure colours (BGR) and their 8-bit hues (degrees / 2).
const cv::Scalar yellow(0, 255, 255);  // hue 30
const cv::Scalar blue(255, 0, 0);      // hue 120
const cv::Scalar green(0, 255, 0);     // hue 60
const cv::Scalar red(0, 0, 255);       // hue 0
const cv::Scalar grey(128, 128, 128);  // hue 0, no saturation

// A one-row model picture: `count` pixels, the last `blue_count` of them blue,
// the rest yellow.
cv::Mat model_picture(int count, int blue_count) {
  cv::Mat m(1, count, CV_8UC3, yellow);
  m.colRange(count - blue_count, count).setTo(blue);
  return m;
}

void write_model(const std::string& path, const cv::Mat& model) { ASSERT_TRUE(cv::imwrite(path, model)); }

// A camera picture: grey wall, yellow table from `table_top` down to the
// bottom, and boxes of the given colours standing on it.
struct object_box {
  cv::Rect where;
  cv::Scalar colour;
};
cv::Mat scene(cv::Size size, int table_top, const std::vector<object_box>& objects = {}) {
  cv::Mat picture(size, CV_8UC3, grey);
  picture.rowRange(table_top, size.height).setTo(yellow);
  for (const object_box& o : objects) cv::rectangle(picture, o.where, o.colour, cv::FILLED);
  return picture;
}

// Runs fn with standard output captured and gives what it printed.
template <class F>
std::string printed(F fn) {
  testing::internal::CaptureStdout();
  fn();
  return testing::internal::GetCapturedStdout();
}

int lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// Every test runs headless in a scratch directory that holds a pure yellow
// "table.png" (override it where a test needs another model).
class Vision : public testing::Test {
 protected:
  void SetUp() override {
    display_windows_allow(false);
    write_model(dir.file("table.png"), cv::Mat(16, 16, CV_8UC3, yellow));
  }
  scratch_dir dir;
  working_dir cwd{dir.path()};
};

TEST_F(Vision, BackProjectionGivesTheNormalisedBinOfEachHueSaturatedAt255) {
  // 5100 spread over the model's pixels: a hue held by 1 of n pixels is worth 5100 / n.
  struct {
    int count, blue_count, blue_value, yellow_value;
  } cases[] = {{50, 1, 102, 255}, {100, 1, 51, 255}, {51, 1, 100, 255}, {2, 1, 255, 255}, {5100, 5049, 255, 51}};
  const cv::Mat image = [] {
    cv::Mat m(1, 3, CV_8UC3);
    m.at<cv::Vec3b>(0, 0) = cv::Vec3b(0, 255, 255);  // yellow
    m.at<cv::Vec3b>(0, 1) = cv::Vec3b(255, 0, 0);    // blue
    m.at<cv::Vec3b>(0, 2) = cv::Vec3b(0, 255, 0);    // green, not on the model
    return m;
  }();
  for (const auto& c : cases) {
    const cv::Mat model = model_picture(c.count, c.blue_count);
    const cv::Mat h = hue_histogram(model);
    ASSERT_EQ(h.total(), 255u);
    EXPECT_NEAR(cv::sum(h)[0], 5100.0, 1e-2) << c.count;
    EXPECT_NEAR(h.at<float>(120), 5100.0 * c.blue_count / c.count, 1e-2) << c.count;

    write_model("model.png", model);
    const cv::Mat p = back_project(image, "model.png");
    ASSERT_EQ(p.type(), CV_8UC1);
    ASSERT_EQ(p.size(), image.size());
    EXPECT_EQ(p.at<uchar>(0, 0), c.yellow_value) << c.count;
    EXPECT_EQ(p.at<uchar>(0, 1), c.blue_value) << c.count;
    EXPECT_EQ(p.at<uchar>(0, 2), 0) << c.count;
  }
}

TEST_F(Vision, BackProjectionCoversOnlyTheRegionGivenAndNeedsItsModel) {
  write_model("model.png", model_picture(50, 1));
  cv::Mat picture(30, 40, CV_8UC3, grey);
  picture(cv::Rect(10, 5, 20, 10)).setTo(blue);
  const cv::Mat p = back_project(picture(cv::Rect(10, 5, 20, 10)), "model.png");
  ASSERT_EQ(p.size(), cv::Size(20, 10));
  EXPECT_EQ(cv::countNonZero(p != 102), 0);

  EXPECT_TRUE(back_project(picture, "absent.png").empty());
  write_text("garbage.png", "not a picture");
  EXPECT_TRUE(back_project(picture, "garbage.png").empty());
}

TEST_F(Vision, TableMaskThresholdsAbove100) {
  const cv::Mat all_blue(40, 40, CV_8UC3, blue);
  // 1 of 51 pixels: exactly 100, not above it; 1 of 50: 102.
  write_model("table.png", model_picture(51, 1));
  EXPECT_EQ(cv::countNonZero(table_mask(all_blue)), 0);
  write_model("table.png", model_picture(50, 1));
  EXPECT_EQ(cv::countNonZero(table_mask(all_blue)), 40 * 40);
}

TEST_F(Vision, TableMaskDilatesOnceAndErodesFiveTimes) {
  // Net: the table shrinks by 4 pixels on every side away from the border,
  // and a square of side a keeps a - 8.
  cv::Mat picture = scene(cv::Size(60, 40), 20);
  const cv::Mat mask = table_mask(picture);
  ASSERT_EQ(mask.type(), CV_8UC1);
  for (int y = 0; y < 40; ++y) EXPECT_EQ(mask.at<uchar>(y, 30), y >= 24 ? 255 : 0) << "row " << y;

  cv::Mat specks(40, 60, CV_8UC3, grey);
  specks(cv::Rect(5, 5, 8, 8)).setTo(yellow);
  specks(cv::Rect(30, 5, 9, 9)).setTo(yellow);
  specks(cv::Rect(5, 20, 12, 12)).setTo(yellow);
  const cv::Mat m = table_mask(specks);
  EXPECT_EQ(cv::countNonZero(m(cv::Rect(0, 0, 20, 18))), 0);
  EXPECT_EQ(cv::countNonZero(m(cv::Rect(25, 0, 20, 18))), 1);
  EXPECT_EQ(cv::countNonZero(m(cv::Rect(0, 18, 25, 22))), 16);
  EXPECT_EQ(cv::countNonZero((m != 0) & (m != 255)), 0);
}

TEST_F(Vision, TableMaskWithoutModelSaysSoOnce) {
  std::filesystem::remove("table.png");
  cv::Mat mask;
  const std::string out = printed([&] { mask = table_mask(scene(cv::Size(40, 40), 20)); });
  EXPECT_TRUE(mask.empty());
  EXPECT_EQ(out, "ERROR: cannot load the table model \"table.png\" (a colour picture of the table surface)\n");
}

TEST(TableBand, RuleOverSegments) {
  const cv::Size picture(320, 240);
  using segs = std::vector<cv::Vec4i>;
  struct {
    const char* what;
    segs segments;
    int top, bottom;  // band rows top .. bottom - 1
  } cases[] = {
      {"no segment", {}, 0, 240},
      {"slanted by one row only", {{10, 120, 200, 121}}, 0, 240},
      {"vertical only", {{50, 10, 50, 200}}, 0, 240},
      {"one row above 128", {{0, 100, 319, 100}}, 100, 240},
      {"one row at 127", {{0, 127, 150, 127}}, 127, 240},
      {"one row at 128", {{0, 128, 150, 128}}, 0, 128},
      {"one row at 150", {{0, 150, 319, 150}}, 0, 150},
      {"two segments on one row", {{0, 100, 100, 100}, {150, 100, 300, 100}}, 100, 240},
      {"two rows", {{0, 200, 319, 200}, {0, 90, 319, 90}}, 90, 200},
      {"three rows, outermost win", {{0, 100, 319, 100}, {0, 50, 319, 50}, {0, 220, 319, 220}}, 50, 220},
      {"slanted ignored beside a row", {{10, 120, 200, 121}, {0, 90, 319, 90}}, 90, 240},
      {"row 0", {{0, 0, 319, 0}}, 0, 240},
  };
  for (const auto& c : cases) {
    const cv::Rect band = band_from_segments(c.segments, picture);
    EXPECT_EQ(band, cv::Rect(0, c.top, 320, c.bottom - c.top)) << c.what;
  }
}

TEST(TableBand, FoundFromTheEdgesOfDrawnMasks) {
  // Canny marks the upper pixel of a step, so a mask that changes between
  // rows r and r + 1 has its edge on row r.
  struct {
    const char* what;
    int from, to;  // mask rows from .. to - 1 are 255
    int top, bottom;
  } cases[] = {
      {"no edge", 0, 240, 0, 240},
      {"edge at 100", 101, 240, 100, 240},
      {"edge at 150", 0, 151, 0, 150},
      {"edges at 90 and 200", 91, 201, 90, 200},
  };
  for (const auto& c : cases) {
    cv::Mat mask(240, 320, CV_8UC1, cv::Scalar(0));
    mask.rowRange(c.from, c.to).setTo(255);
    EXPECT_EQ(table_band(mask), cv::Rect(0, c.top, 320, c.bottom - c.top)) << c.what;
  }
  // Straight but not horizontal edges leave the whole picture.
  for (int rise : {3, 40}) {
    cv::Mat mask(240, 320, CV_8UC1, cv::Scalar(0));
    std::vector<cv::Point> table{{0, 120}, {319, 120 + rise}, {319, 239}, {0, 239}};
    cv::fillConvexPoly(mask, table, 255);
    EXPECT_EQ(table_band(mask), cv::Rect(0, 0, 320, 240)) << "rise " << rise;
  }
}

TEST_F(Vision, DetectionGives60By20EdgesOfTheObjectsAtAnyResolution) {
  // The table's top edge lies above row 128, so the band runs from it to the
  // bottom; the object area starts 132 rows into the band, 58 columns in.
  const cv::Size sizes[] = {{320, 240}, {400, 300}, {640, 480}};
  for (cv::Size size : sizes) {
    const int table_top = 40;
    const int area_top = table_top + 3 + 132;  // band starts on the table mask's edge row
    const cv::Rect left_box(58 + 20, area_top + 10, 40, 45);
    detection_steps steps;
    const cv::Mat picture = scene(size, table_top, {{left_box, red}});
    ASSERT_TRUE(detect_objects_traced(picture, steps)) << size;
    EXPECT_EQ(steps.band, cv::Rect(0, table_top + 3, size.width, size.height - table_top - 3)) << size;
    EXPECT_EQ(steps.crop, object_area & cv::Rect(0, 0, steps.band.width, steps.band.height)) << size;

    const cv::Mat& result = steps.result;
    ASSERT_EQ(result.size(), cv::Size(60, 20)) << size;
    ASSERT_EQ(result.type(), CV_8UC1) << size;
    EXPECT_EQ(cv::countNonZero((result != 0) & (result != 255)), 0) << size;
    // The box covers the area's columns 20..59 of 262 or 270: result columns 4..13.
    const int edges = cv::countNonZero(result);
    EXPECT_GT(edges, 20) << size;
    EXPECT_EQ(cv::countNonZero(result.colRange(17, 60)), 0) << size;
    EXPECT_EQ(cv::countNonZero(result.colRange(0, 3)), 0) << size;
    // Only the outline remains: the box's middle is empty.
    const cv::Point middle((left_box.x + left_box.width / 2 - 58) * 60 / steps.crop.width,
                           (left_box.y + left_box.height / 2 - area_top) * 20 / steps.crop.height);
    EXPECT_EQ(cv::countNonZero(result(cv::Rect(middle - cv::Point(1, 1), cv::Size(3, 3)))), 0) << size;
    EXPECT_TRUE(cv::countNonZero(detect_objects(picture) != result) == 0) << size;

    // An empty table shows no edges.
    const cv::Mat empty_table = detect_objects(scene(size, table_top));
    ASSERT_EQ(empty_table.size(), cv::Size(60, 20)) << size;
    EXPECT_EQ(cv::countNonZero(empty_table), 0) << size;
  }
}

TEST_F(Vision, ObjectMaskIsTheInvertedLikenessNotThresholded) {
  write_model("table.png", model_picture(50, 1));  // blue worth 102
  const cv::Rect box(100, 180, 60, 50);
  detection_steps steps;
  ASSERT_TRUE(detect_objects_traced(scene(cv::Size(320, 240), 40, {{box, blue}, {{200, 180, 60, 50}, green}}),
                                    steps));
  ASSERT_EQ(steps.object_mask.size(), steps.band.size());
  auto at = [&](int x, int y) { return steps.object_mask.at<uchar>(y - steps.band.y, x); };
  EXPECT_EQ(at(130, 205), 255 - 102);  // blue: some table likeness
  EXPECT_EQ(at(230, 205), 255);        // green: none
  EXPECT_EQ(at(30, 205), 0);           // table

  // Two dilations then two erosions close gaps in the likeness of up to 4
  // pixels: a 4-pixel pole vanishes from the object mask, a 5-pixel one stays.
  ASSERT_TRUE(detect_objects_traced(
      scene(cv::Size(320, 240), 40, {{{100, 150, 4, 80}, green}, {{200, 150, 5, 80}, green}}), steps));
  for (int x = 98; x < 106; ++x) EXPECT_EQ(at(x, 200), 0) << x;
  for (int x = 196; x < 209; ++x) EXPECT_EQ(at(x, 200), x >= 200 && x < 205 ? 255 : 0) << x;
}

TEST_F(Vision, DetectionRefusesABandThatMissesTheObjectArea) {
  struct {
    const char* what;
    cv::Size size;
    int table_top;
  } cases[] = {
      {"band of 117 rows", {320, 240}, 120},  // band 123..239
      {"band of exactly 132 rows", {320, 240}, 105},
      {"picture 50 wide", {50, 240}, 40},
  };
  for (const auto& c : cases) {
    cv::Mat result;
    const std::string out = printed([&] { result = detect_objects(scene(c.size, c.table_top)); });
    EXPECT_TRUE(result.empty()) << c.what;
    EXPECT_EQ(out.rfind("ERROR: the table band (rows ", 0), 0u) << c.what << ": " << out;
    EXPECT_NE(out.find("holds no part of the object area (band rows 132..231, columns 58..327)"),
              std::string::npos)
        << out;
    EXPECT_EQ(lines(out), 1) << out;
  }
  // One row more than 132 holds a sliver of the area, which is still resized.
  const cv::Mat sliver = detect_objects(scene(cv::Size(320, 240), 104));
  EXPECT_EQ(sliver.size(), cv::Size(60, 20));
}

TEST_F(Vision, DetectionWithoutModelGivesOneLineAndNoImage) {
  for (bool garbage : {false, true}) {
    std::filesystem::remove("table.png");
    if (garbage) write_text("table.png", "\x89PNG truncated");
    cv::Mat result;
    const std::string out = printed([&] { result = detect_objects(scene(cv::Size(320, 240), 40)); });
    EXPECT_TRUE(result.empty());
    EXPECT_EQ(out, "ERROR: cannot load the table model \"table.png\" (a colour picture of the table surface)\n");
  }
}

TEST(FrameToBgr, SwapsRedAndBlueAndRefusesInconsistentFrames) {
  rgb_frame frame;
  frame.width = 2;
  frame.height = 1;
  frame.pixels = {255, 10, 0, 1, 2, 3};
  const cv::Mat bgr = frame_to_bgr(frame);
  ASSERT_EQ(bgr.size(), cv::Size(2, 1));
  ASSERT_EQ(bgr.type(), CV_8UC3);
  EXPECT_EQ(bgr.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 10, 255));
  EXPECT_EQ(bgr.at<cv::Vec3b>(0, 1), cv::Vec3b(3, 2, 1));

  rgb_frame bad[3];
  bad[0] = frame;
  bad[0].pixels.pop_back();
  bad[1].width = 0;
  bad[2] = frame;
  bad[2].width = -2;
  bad[2].height = -1;
  for (const rgb_frame& f : bad) {
    cv::Mat m;
    const std::string out = printed([&] { m = frame_to_bgr(f); });
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(out.rfind("ERROR: the camera frame of ", 0), 0u) << out;
    EXPECT_EQ(lines(out), 1) << out;
  }
}

// A camera that serves a prepared frame (or none) and counts its connections.
class fake_camera : public camera_link {
 public:
  explicit fake_camera(const cv::Mat* bgr) {
    if (!bgr) return;
    cv::Mat rgb;
    cv::cvtColor(*bgr, rgb, cv::COLOR_BGR2RGB);
    frame_.width = rgb.cols;
    frame_.height = rgb.rows;
    frame_.pixels.assign(rgb.data, rgb.data + rgb.total() * 3);
    has_frame_ = true;
  }
  void connect() override {
    ++connects;
    connected = true;
  }
  bool read(rgb_frame& frame) override {
    EXPECT_TRUE(connected);
    ++reads;
    if (!has_frame_) return false;
    frame = frame_;
    return true;
  }
  void disconnect() override {
    ++disconnects;
    connected = false;
  }
  int connects = 0, reads = 0, disconnects = 0;
  bool connected = false;

 private:
  rgb_frame frame_;
  bool has_frame_ = false;
};

TEST_F(Vision, CameraLookReadsOneFreshFrameAndDisconnects) {
  const cv::Mat picture = scene(cv::Size(320, 240), 40, {{cv::Rect(90, 190, 40, 40), red}});
  fake_camera camera(&picture);
  const cv::Mat result = objects_image_read(camera);
  EXPECT_EQ(camera.connects, 1);
  EXPECT_EQ(camera.reads, 1);
  EXPECT_EQ(camera.disconnects, 1);
  EXPECT_FALSE(camera.connected);
  ASSERT_EQ(result.size(), cv::Size(60, 20));
  EXPECT_EQ(cv::countNonZero(result != detect_objects(picture)), 0);
  // Read without the RGB to BGR swap the yellow table would be cyan and
  // the box would leave no edges.
  EXPECT_GT(cv::countNonZero(result), 0);
}

TEST_F(Vision, CameraLookWithoutFrameOrModelGivesNoImage) {
  fake_camera silent(nullptr);
  cv::Mat result;
  std::string out = printed([&] { result = objects_image_read(silent); });
  EXPECT_TRUE(result.empty());
  EXPECT_EQ(out, "ERROR: no camera frame from \"/icubSim/cam/right\"\n");
  EXPECT_EQ(silent.connects, 1);
  EXPECT_EQ(silent.disconnects, 1);

  std::filesystem::remove("table.png");
  const cv::Mat picture = scene(cv::Size(320, 240), 40);
  fake_camera camera(&picture);
  out = printed([&] { result = objects_image_read(camera); });
  EXPECT_TRUE(result.empty());
  EXPECT_EQ(lines(out), 1) << out;
  EXPECT_FALSE(camera.connected);
}

TEST(Display, NeedsADisplayAndWindowsAllowed) {
  const char* saved = std::getenv("DISPLAY");
  const std::string previous = saved ? saved : "";
  unsetenv("DISPLAY");
  display_windows_allow(true);
  EXPECT_FALSE(display_active());
  setenv("DISPLAY", ":4711", 1);
  display_windows_allow(false);
  EXPECT_FALSE(display_active());
  display_windows_allow(true);
  EXPECT_TRUE(display_active());
  display_windows_allow(false);
  if (saved)
    setenv("DISPLAY", previous.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

}  // namespace
