// The pictures of a study's summary, drawn by gnuplot: per action the
// learning curves of every variant (mean reward per learning step per block)
// with their 95 % interval bands, and each variant's exploring yardstick as
// a dashed line.
#pragma once

#include <array>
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
  std::array<double, 3> yardstick{};
};

// Writes DIR/pictures/learning-<action>.png (with the data and script beside
// them) and gives their paths relative to DIR; on failure (gnuplot missing
// or failing) gives false with error set to one line.
bool study_pictures_draw(const std::string& dir, const std::vector<variant_curve>& curves,
                         std::vector<std::string>& pictures, std::string& error);
