// groundlab-vision: runs the camera pipeline on one picture and writes its
// intermediate images as PNG files, to see what the pipeline makes of a
// camera picture.
#include "driver/main_guard.h"
#include "numerics/command_line.h"
#include "numerics/image_library.h"
#include "vision/detect_objects.h"
#include "vision/display.h"

#include <CLI/CLI.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {
// Nothing checks this text against the code: option names and the limits of --show live in
// command_line_read, the file names in program_main.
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

// An empty image, a refused write and an OpenCV exception all end as one error line and false, so
// the caller can go on with the remaining images.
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
// show_ms is also the switch for the windows: any value from 0 up allows them.
struct command_line {
  std::string model = table_model_file;
  int show_ms = -1;  // no windows
  std::string picture, out_dir;
  bool help = false;
};

// Throws a usage_error (numerics/command_line.h) for a command line that
// cannot be run.
command_line command_line_read(int argc, char** argv) {
  command_line c;
  std::string show;
  std::vector<std::string> words;
  CLI::App app;
  // Removes the library's own help flag, so that --help only sets c.help and program_main prints
  // the usage text above.
  app.set_help_flag();
  app.add_flag("-h,--help", c.help);
  // Both values are read as strings. An option given twice keeps its last value, and
  // allow_extra_args(false) stops it from taking PICTURE or OUTDIR as further values.
  for (auto [name, into] : {std::pair{"--table", &c.model}, {"--show", &show}})
    app.add_option(name, *into)->allow_extra_args(false)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("PICTURE", words);
  app.allow_extras();
  command_line_parse(app, {argv + 1, argv + argc});
  // Returns ahead of the checks, so --help works without PICTURE and OUTDIR.
  if (c.help) return c;
  if (app.count("--show")) {
    // The pattern is tested first and lets through at most six digits, so stol can neither throw
    // nor overflow. "-5" and "2s" fail the pattern, "600001" fails the limit and "007" passes as
    // 7.
    if (!std::regex_match(show, std::regex("[0-9]{1,6}")) || std::stol(show) > 600000)
      throw usage_error("--show needs milliseconds from 0 to 600000, not " + quote(show));
    c.show_ms = static_cast<int>(std::stol(show));
  }
  if (words.size() < 2) throw usage_error("needs PICTURE and OUTDIR (see --help)");
  if (words.size() > 2) throw usage_error("takes PICTURE and OUTDIR, not also " + quote(words[2]) + " (see --help)");
  c.picture = words[0];
  c.out_dir = words[1];
  return c;
}

int program_main(int argc, char** argv) {
  const command_line c = command_line_read(argc, argv);
  if (c.help) {
    std::fputs(usage, stdout);
    return 0;
  }
  const std::string& model = c.model;
  const int show_ms = c.show_ms;
  const char* picture_file = c.picture.c_str();
  const char* out_dir = c.out_dir.c_str();
  display_windows_allow(show_ms >= 0);

  cv::Mat picture;
  try {
    picture = image_read_colour(picture_file);
  } catch (const image_library_error& e) {
    std::printf("ERROR: %s\n", e.what());
    return 1;
  }
  // Loading can fail by an exception or by an empty image; both end with status 1 before the
  // output directory is made.
  if (picture.empty()) {
    std::printf("ERROR: cannot load the picture \"%s\"\n", picture_file);
    return 1;
  }
  // Holds the intermediate images. A failed detection may still have left a table mask here, so
  // that part is tested by itself below and not through ok.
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
    // With &= the write is tried even after an earlier one failed, and a single failure is enough
    // to make written false.
    written &= write_png(dir, "table_mask.png", steps.table_mask);
    // The last row is inclusive: y 100 and height 50 print as rows 100..149.
    std::printf("table band: rows %d..%d\n", steps.band.y, steps.band.y + steps.band.height - 1);
    if (!steps.band.empty()) written &= write_png(dir, "band.png", picture(steps.band));
  }
  if (ok) {
    std::printf("object area in the band: x %d, y %d, %d x %d\n", steps.crop.x, steps.crop.y, steps.crop.width,
                steps.crop.height);
    written &= write_png(dir, "object_mask.png", steps.object_mask);
    // The crop is relative to the band, as the object mask is, and not to the whole picture.
    written &= write_png(dir, "object_crop.png", steps.object_mask(steps.crop));
    written &= write_png(dir, "objects.png", steps.result);
    cv::Mat large;
    // The empty size makes resize use the two factors, so 60 x 20 becomes 480 x 160. Nearest
    // neighbour turns each pixel into an 8 x 8 block and adds no values in between.
    cv::resize(steps.result, large, cv::Size(), 8.0, 8.0, cv::INTER_NEAREST);
    written &= write_png(dir, "objects_x8.png", large);
    std::printf("edge pixels in the 60 x 20 result: %d\n", cv::countNonZero(steps.result));
  }
  // Reached after a failed detection too, so the wait does not depend on the result.
  if (show_ms >= 0) display_wait(show_ms);
  // A failed detection gives 1 even when its table images were saved.
  return ok && written ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) { return guarded_main("groundlab-vision", argc, argv, program_main); }
