// The camera pipeline's cost per look: a scene collection runs it once per
// sample, so it bounds how fast a collection can go.
#include "vision/detect_objects.h"
#include "vision/display.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>

namespace {
// A scene like the camera's: wall, yellow table, three objects on it.
cv::Mat scene(cv::Size size) {
  const double s = size.width / 320.0;
  cv::Mat picture(size, CV_8UC3, cv::Scalar(100, 90, 90));
  picture.rowRange(static_cast<int>(50 * s), size.height).setTo(cv::Scalar(40, 200, 230));
  cv::rectangle(picture, cv::Rect(75, 188, 40, 46), cv::Scalar(20, 20, 220), cv::FILLED);
  cv::rectangle(picture, cv::Rect(150, 182, 35, 52), cv::Scalar(20, 170, 20), cv::FILLED);
  cv::circle(picture, cv::Point(255, 212), 22, cv::Scalar(220, 30, 30), cv::FILLED);
  return picture;
}

void detect_objects_bench(benchmark::State& state) {
  display_windows_allow(false);
  const auto dir = std::filesystem::temp_directory_path() / "groundlab-vision-bench";
  std::filesystem::create_directories(dir);
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  cv::imwrite("table.png", cv::Mat(64, 64, CV_8UC3, cv::Scalar(40, 200, 230)));
  const cv::Mat picture = scene(cv::Size(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
  for (auto _ : state) benchmark::DoNotOptimize(detect_objects(picture));
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(dir);
}
BENCHMARK(detect_objects_bench)->Args({320, 240})->Args({640, 480})->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
