// The pictures of a study's summary, drawn by gnuplot: per action the
// learning curves of every variant (mean reward per learning step per block)
// with their 95 % interval bands, and each variant's exploring yardstick as
// a dashed line.
#pragma once

#include <array>
#include <cmath>
#include <string>
#include <vector>

struct curve_point {
  int block = 0;                         // from 1
  std::array<double, 3> mean, lo, hi;    // point, touch, push; NaN where unknown
};

struct variant_curve {
  std::string name;
  std::vector<curve_point> points;
  // Per action the exploring yardstick's mean under the variant's settings;
  // NaN where the records lack it.
  std::array<double, 3> yardstick = {NAN, NAN, NAN};
};

// A file of the summary: its path relative to the study's directory and its bytes.
struct summary_file {
  std::string path;
  std::string bytes;
};

// Draws the pictures in memory, writing nothing, so that they are published
// with the rest of the summary: gives pictures/learning-<k>.dat (variant k's
// curve), pictures/learning.gnuplot (the script that draws them from those
// files) and pictures/learning-<action>.png, and the pictures' paths. On
// failure (gnuplot missing, failing, or giving no complete picture) gives
// false with error set to one line.
bool study_pictures_draw(const std::vector<variant_curve>& curves, std::vector<summary_file>& files,
                         std::vector<std::string>& pictures, std::string& error);
