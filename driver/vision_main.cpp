// groundlab-vision: runs the camera pipeline on one picture and writes its
// intermediate images as PNG files, to see what the pipeline makes of a
// camera picture.
#include "driver/main_guard.h"
#include "numerics/image_library.h"
#include "vision/detect_objects.h"
#include "vision/display.h"

#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {
const char* usage =
    "usage: groundlab-vision [--table FILE] [--show MS] PICTURE OUTDIR\n"
    "\n"
    "Runs the table and object detection on PICTURE and writes into OUTDIR:\n"
    "  table_mask.png    where the table colour is (picture size)\n"
    "  band.png          the picture cut to the table band\n"
    "  object_mask.png   255 minus the table likeness over the band\n"
    "  object_crop.png   the object area cut from the object mask\n"
    "  objects.png       the 60 x 20 edge image, the pipeline's result\n"
    "  objects_x8.png    the same enlarged eight times\n"
    "--table FILE  the table model picture (default \"table.png\")\n"
    "--show MS     also show the windows (needs DISPLAY) and wait MS ms at the end\n";

bool write_png(const std::filesystem::path& dir, const char* name, const cv::Mat& image) {
  const std::string path = (dir / name).string();
  bool ok = false;
  try {
    ok = !image.empty() && image_write(path, image);
  } catch (const cv::Exception&) {
    ok = false;
  }
  if (!ok) std::printf("ERROR: cannot write \"%s\"\n", path.c_str());
  return ok;
}
}  // namespace

namespace {
int program_main(int argc, char** argv) {
  std::string model = table_model_file;
  int show_ms = -1;
  const char* picture_file = nullptr;
  const char* out_dir = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(usage, stdout);
      return 0;
    } else if (std::strcmp(argv[i], "--table") == 0 && i + 1 < argc) {
      model = argv[++i];
    } else if (std::strcmp(argv[i], "--show") == 0 && i + 1 < argc) {
      char* end = nullptr;
      long ms = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || ms < 0 || ms > 600000) {
        std::fprintf(stderr, "groundlab-vision: --show needs milliseconds from 0 to 600000\n");
        return 2;
      }
      show_ms = static_cast<int>(ms);
    } else if (argv[i][0] == '-') {
      std::fprintf(stderr, "groundlab-vision: unknown option \"%s\"\n%s", argv[i], usage);
      return 2;
    } else if (!picture_file) {
      picture_file = argv[i];
    } else if (!out_dir) {
      out_dir = argv[i];
    } else {
      std::fprintf(stderr, "%s", usage);
      return 2;
    }
  }
  if (!picture_file || !out_dir) {
    std::fprintf(stderr, "%s", usage);
    return 2;
  }
  display_windows_allow(show_ms >= 0);

  cv::Mat picture;
  try {
    picture = image_read_colour(picture_file);
  } catch (const image_library_error& e) {
    std::printf("ERROR: %s\n", e.what());
    return 1;
  }
  if (picture.empty()) {
    std::printf("ERROR: cannot load the picture \"%s\"\n", picture_file);
    return 1;
  }
  detection_steps steps;
  const bool ok = detect_objects_traced(picture, steps, model);

  std::error_code ec;
  std::filesystem::create_directories(out_dir, ec);
  if (ec) {
    std::printf("ERROR: cannot create the directory \"%s\": %s\n", out_dir, ec.message().c_str());
    return 1;
  }
  const std::filesystem::path dir(out_dir);
  bool written = true;
  std::printf("picture %s: %d x %d\n", picture_file, picture.cols, picture.rows);
  if (!steps.table_mask.empty()) {
    written &= write_png(dir, "table_mask.png", steps.table_mask);
    std::printf("table band: rows %d..%d\n", steps.band.y, steps.band.y + steps.band.height - 1);
    if (!steps.band.empty()) written &= write_png(dir, "band.png", picture(steps.band));
  }
  if (ok) {
    std::printf("object area in the band: x %d, y %d, %d x %d\n", steps.crop.x, steps.crop.y, steps.crop.width,
                steps.crop.height);
    written &= write_png(dir, "object_mask.png", steps.object_mask);
    written &= write_png(dir, "object_crop.png", steps.object_mask(steps.crop));
    written &= write_png(dir, "objects.png", steps.result);
    cv::Mat large;
    cv::resize(steps.result, large, cv::Size(), 8.0, 8.0, cv::INTER_NEAREST);
    written &= write_png(dir, "objects_x8.png", large);
    std::printf("edge pixels in the 60 x 20 result: %d\n", cv::countNonZero(steps.result));
  }
  if (show_ms >= 0) display_wait(show_ms);
  return ok && written ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) { return guarded_main("groundlab-vision", argc, argv, program_main); }
