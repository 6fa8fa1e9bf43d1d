/*
 * Builds the learning-curve pictures of a study: a data file for each variant, a PNG for each of
 * three actions, and a gnuplot script. The curves become text once and serve twice, as data files
 * that the kept script names and as data blocks inside the scripts run here. Results gather in
 * local lists and reach the caller after the last picture is drawn, so a failure adds no files.
 */
#include "study/study_pictures.h"

#include "study/task_results.h"

#include "process/gnuplot_picture.h"

#include <cmath>
#include <cstdio>

namespace {

// A gnuplot single-quoted string: only the quote itself is doubled.
std::string quoted(const std::string& text) {
  std::string out = "'";
  // A name such as it's comes out as 'it''s'.
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

std::string number(double x) {
  if (std::isnan(x)) return "NaN";
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", x);
  return text;
}

const char* const script_head =
    "# Learning curves of the study's variants: mean reward per learning step\n"
    "# per block of 300 training episodes, with 95 % bootstrap intervals.\n"
    "set terminal pngcairo size 900,560 noenhanced\n"
    "set key bottom right\n"
    "set grid\n"
    "set xlabel 'block of 300 training episodes'\n"
    "set ylabel 'mean reward per learning step'\n"
    "set style fill transparent solid 0.2 noborder\n";

std::string curve_data(const variant_curve& curve) {
  std::string data = "# block, then mean, interval low, interval high of point, touch, push\n";
  for (const curve_point& p : curve.points) {
    data += std::to_string(p.block);
    // Ten columns a row: the block, then mean, low and high for actions 0, 1 and 2. plot_of
    // computes its column numbers from this order, so the two must change together.
    for (int a = 0; a < 3; ++a) {
      for (double x : {p.mean[a], p.lo[a], p.hi[a]}) {
        data += ' ';
        data += number(x);
      }
    }
    data += "\n";
  }
  return data;
}

// The plot of action a over the curves, each read from source(v).
template <class source_of>
std::string plot_of(int a, const std::vector<variant_curve>& curves, source_of source) {
  std::string plot = "plot ";
  for (std::size_t v = 0; v < curves.size(); ++v) {
    const std::string file = source(v);
    // Action 0 has its mean in column 2 and its interval in 3 and 4; action 2 has 8, 9 and 10. The
    // band is plotted before the mean, so the line lies on top.
    const int mean = 2 + 3 * a;
    plot += (v ? ", \\\n     " : "") + file + " using 1:" + std::to_string(mean + 1) + ":" +
            std::to_string(mean + 2) + " with filledcurves linecolor " + std::to_string(v + 1) +
            " notitle, \\\n     " + file + " using 1:" + std::to_string(mean) + " with linespoints linecolor " +
            std::to_string(v + 1) + " title " + quoted(curves[v].name);
    // A NaN yardstick gets no dashed line and no entry in the key.
    if (!std::isnan(curves[v].yardstick[a]))
      plot += ", \\\n     " + number(curves[v].yardstick[a]) + " with lines dashtype 2 linecolor " +
              std::to_string(v + 1) + " title " + quoted(curves[v].name + " yardstick");
  }
  return plot + "\n";
}

std::string data_file(std::size_t v) { return "learning-" + std::to_string(v + 1) + ".dat"; }

}  // namespace

bool study_pictures_draw(const std::vector<variant_curve>& curves, std::vector<summary_file>& files,
                         std::vector<std::string>& pictures, std::string& error) {
  std::vector<summary_file> out;
  std::string inline_data;  // the curves as gnuplot data blocks
  for (std::size_t v = 0; v < curves.size(); ++v) {
    const std::string data = curve_data(curves[v]);
    out.push_back({"pictures/" + data_file(v), data});
    inline_data += "$curve" + std::to_string(v + 1) + " << EOD\n" + data + "EOD\n";
  }
  std::string script = script_head;
  std::vector<std::string> drawn;
  for (int a = 0; a < 3; ++a) {
    const std::string action = arm_action_names[a];
    const std::string png = "learning-" + action + ".png";
    // The kept script names its files without a directory, so it has to be run from inside
    // pictures/.
    script += "set output " + quoted(png) + "\nset title " + quoted(action) + "\n" +
              plot_of(a, curves, [](std::size_t v) { return quoted(data_file(v)); });
    // The same plot with the data inside the script as $curve1, $curve2 and so on, so drawing does
    // not need the data files on disk.
    const std::string one = std::string(script_head) + inline_data + "set title " + quoted(action) + "\n" +
                            plot_of(a, curves, [](std::size_t v) { return "$curve" + std::to_string(v + 1); });
    std::string bytes;
    if (!gnuplot_picture(one, "pictures/" + png, bytes, error)) return false;
    drawn.push_back("pictures/" + png);
    out.push_back({"pictures/" + png, std::move(bytes)});
  }
  out.push_back({"pictures/learning.gnuplot", script});
  // Files are added to the caller's list, while pictures is replaced.
  files.insert(files.end(), out.begin(), out.end());
  pictures = drawn;
  return true;
}
